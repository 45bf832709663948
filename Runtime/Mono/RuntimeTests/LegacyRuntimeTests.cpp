// The legacy runtime as the player starts it by default: the data folder's "Mono/x86/libmono.so",
// the root domain created for "v2.0.50727", the engine's assemblies and the test fixtures loaded.
// Checks the binding, the managed layout the engine reads directly, the core module's classes and
// method signatures, the non-moving collector and the small managed helpers.
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

// Checks an embedded Mono runtime from the native side, comparing what the engine assumes about
// managed memory and method signatures with what the runtime reports. The tests share one
// MonoTestRuntime, whose function table, domain and images they reach through small lookup, invoke
// and read helpers. Tests that call into the runtime first pass the KAVRI_REQUIRE_MONO_RUNTIME
// gate, then look up a class and method, invoke it with mono_runtime_invoke-style arguments, and
// inspect the boxed result, raw object bytes or lines written to the test log. Because that log
// outlives a single test, tests that compare its lines clear it first.
KAVRI_MONO_TEST_SCENARIO("Mono", "libmono.so", "v2.0.50727", true)

namespace
{
// The runtime's element-type codes.
enum : int
{
    // The values are fixed by the CLI metadata format, so they cannot be renumbered. KindMismatch
    // compares them with what mono_type_get_type returns.
    kTypeVoid = 0x01,
    kTypeBoolean = 0x02,
    kTypeInt32 = 0x08,
    kTypeInt64 = 0x0a,
    kTypeUInt64 = 0x0b,
    kTypeSingle = 0x0c,
    kTypeString = 0x0e,
    // Structs and enums both report this code, so telling an enum apart takes a further question
    // to its class.
    kTypeValueType = 0x11,
    kTypeClass = 0x12,
    kTypeGenericInstance = 0x15,
    kTypeIntPtr = 0x18,
    kTypeObject = 0x1c,
    // Stands for one-dimensional, zero-based arrays such as int[]; a multidimensional array has a
    // different code and does not match.
    kTypeSZArray = 0x1d,
};

// Returns a reference to the live table. A MonoCallCounter swaps entries in that table while it
// exists, so calls have to go through T() each time; a saved function pointer would bypass the
// counter.
const MonoFunctionTable& T()
{
    return MonoTestRuntime::Get().Table();
}

// Looks in the core module itself and not in the engine assembly that forwards to it, which lets
// the forwarding test compare the two lookups by pointer.
MonoClass* CoreClass(const char* nameSpace, const char* name)
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetCoreModuleImage(), nameSpace, name);
}

MonoClass* FixtureClass(const char* name)
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest", name);
}

// Invokes with a null target, so the fixture method has to be static. The arguments follow the
// mono_runtime_invoke convention: a value type is passed as the address of its value, a reference
// type as the object pointer itself. A value-type result comes back boxed, and a void method gives
// null.
MonoObject* CallFixture(const char* className, const char* method, int count, void** arguments)
{
    std::string failure;
    MonoObject* result = MonoTestRuntime::Get().Invoke(MonoTestRuntime::Get().FindFixtureMethod(className, method, count), nullptr, arguments, &failure);
    // A managed exception is recorded as a non-fatal failure and the test goes on, so callers
    // still have to check a result before reading through it.
    EXPECT_EQ("", failure) << className << "." << method;
    return result;
}

// Like CallFixture, but for core module classes and with a target: null for a static method, the
// object for an instance method such as InvokeCompletionEvent.
MonoObject* CallCore(const char* nameSpace, const char* className, const char* method, int count, void* target, void** arguments)
{
    std::string failure;
    MonoObject* result = MonoTestRuntime::Get().Invoke(MonoTestRuntime::Get().FindMethod(CoreClass(nameSpace, className), method, count),
        target, arguments, &failure);
    EXPECT_EQ("", failure) << className << "." << method;
    return result;
}

// Null becomes -1, so a call that returned nothing fails the caller's comparison instead of
// crashing. The type is not checked: the box has to hold a 32-bit integer.
int32_t UnboxInt(MonoObject* boxed)
{
    return boxed != nullptr ? *static_cast<int32_t*>(T().mono_object_unbox(boxed)) : -1;
}

// A managed bool takes one byte, hence the uint8_t read. Null reads as false, so an expectation of
// false relies on the call helper to report an exception.
bool UnboxBool(MonoObject* boxed)
{
    return boxed != nullptr && *static_cast<uint8_t*>(T().mono_object_unbox(boxed)) != 0;
}

// The runtime keeps one System.Type object per type in a domain, so two results for the same class
// can be compared by pointer.
MonoObject* SystemTypeOf(MonoClass* klass)
{
    return reinterpret_cast<MonoObject*>(T().mono_type_get_object(MonoTestRuntime::Get().GetDomain(), T().mono_class_get_type(klass)));
}

// Copies the bytes out, which avoids alignment and aliasing trouble with a raw object pointer. The
// offset counts from the start of the object, header included, and is not bounds-checked; Value
// has to be trivially copyable.
template<typename Value>
Value ReadAt(const void* object, size_t offset)
{
    Value value;
    std::memcpy(&value, static_cast<const char*>(object) + offset, sizeof(value));
    return value;
}

// A missing class or field gives 0. The object header occupies that place, so 0 cannot be mistaken
// for the offset of a real instance field, and the comparison with the expected offset fails.
uint32_t FieldOffset(MonoClass* klass, const char* field)
{
    MonoClassField* found = klass != nullptr ? T().mono_class_get_field_from_name(klass, field) : nullptr;
    return found != nullptr ? T().mono_field_get_offset(found) : 0;
}

TEST(RuntimeBinding, EveryFunctionResolvesFromTheDataFolder)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    const MonoTestRuntime& runtime = MonoTestRuntime::Get();
    EXPECT_TRUE(runtime.GetMissingFunctions().empty());
    // Compares the whole path, so a library of the same name picked up from another place would
    // fail here.
    EXPECT_EQ(runtime.GetDataFolder() + "/Mono/x86/libmono.so", runtime.GetLibraryPath());
    // Goes through the table slot by slot, independently of the missing-functions list, so a null
    // entry is reported with its name.
    for (int i = 0; i < kMonoFunctionCount; ++i)
        EXPECT_NE(nullptr, GetMonoFunctionEntry(runtime.Table(), i)) << kMonoFunctionNames[i];
    EXPECT_NE(nullptr, runtime.GetEngineImage());
    EXPECT_NE(nullptr, runtime.GetCoreModuleImage());
    EXPECT_NE(nullptr, runtime.GetFixturesImage());
}

// The engine reads these fields by address; the runtime must put them where the engine looks.
TEST(ManagedLayout, FirstFieldsSitRightAfterTheHeader)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    struct Case
    {
        const char* className;
        const char* field;
    };
    // One class for each kind of first field the engine reads: the native pointer of an object, of
    // a coroutine and of an operation, and a plain float.
    const Case cases[] = {
        {"Object", "m_CachedPtr"}, {"Coroutine", "m_Ptr"}, {"AsyncOperation", "m_Ptr"}, {"WaitForSeconds", "m_Seconds"}};
    for (const Case& c : cases)
    {
        MonoClass* klass = CoreClass("KavriEngine", c.className);
        ASSERT_NE(nullptr, klass) << c.className;
        EXPECT_EQ(kManagedFirstFieldOffset, FieldOffset(klass, c.field)) << c.className << "." << c.field;
        // The header is two pointers, the vtable and the monitor, so on a 32-bit build the first
        // field sits at 4 + 4 = 8. The literal pins the constant as well as the runtime's answer.
        if (sizeof(void*) == 4)
        {
            EXPECT_EQ(8u, FieldOffset(klass, c.field)) << c.className << "." << c.field;
        }
    }
    // Object has exactly its one field; YieldInstruction has none.
    EXPECT_EQ(int32_t(kManagedObjectHeaderSize + sizeof(void*)), T().mono_class_instance_size(CoreClass("KavriEngine", "Object")));
    // The instance size counts the header. On a 32-bit build that makes 8 bytes here, and 8 + 4 =
    // 12 for Object with its pointer field.
    EXPECT_EQ(int32_t(kManagedObjectHeaderSize), T().mono_class_instance_size(CoreClass("KavriEngine", "YieldInstruction")));
    // The derived engine classes add nothing before the native pointer.
    for (const char* derived : {"Component", "Behaviour", "MonoBehaviour", "ScriptableObject"})
        EXPECT_EQ(kManagedFirstFieldOffset, FieldOffset(CoreClass("KavriEngine", derived), "m_CachedPtr")) << derived;

    // Closes the loop with a real object: managed code stores the value and native code reads it
    // at the raw offset. 2.5 is exact in binary, so plain equality is enough.
    float seconds = 2.5f;
    void* arguments[] = {&seconds};
    MonoObject* wait = CallFixture("LayoutFixture", "MakeWait", 1, arguments);
    ASSERT_NE(nullptr, wait);
    EXPECT_EQ(2.5f, ReadAt<float>(wait, kManagedFirstFieldOffset));
}

TEST(ManagedLayout, ArrayElementsAndStringCharactersWhereTheEngineReadsThem)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    int32_t count = 5;
    void* arguments[] = {&count};
    MonoObject* array = CallFixture("LayoutFixture", "MakeInts", 1, arguments);
    ASSERT_NE(nullptr, array);
    // The runtime's own address of element 0, for elements of 4 bytes. Its distance from the start
    // of the object has to equal the constant the engine adds by itself.
    char* first = T().mono_array_addr_with_size(reinterpret_cast<MonoArray*>(array), 4, 0);
    EXPECT_EQ(ptrdiff_t(kManagedArrayDataOffset), first - reinterpret_cast<char*>(array));
    // The array length is read at pointer width, unlike the string length further down, which is a
    // 32-bit integer.
    EXPECT_EQ(uintptr_t(5), ReadAt<uintptr_t>(array, kManagedArrayLengthOffset));
    // MakeInts fills element i with i * 3 + 1, so five elements read 1, 4, 7, 10, 13, four bytes
    // apart. Distinct values expose a wrong offset or stride.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i * 3 + 1, ReadAt<int32_t>(array, kManagedArrayDataOffset + i * 4)) << i;

    MonoString* text = MonoTestRuntime::Get().NewString("Kavri");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(5, ReadAt<int32_t>(text, kManagedStringLengthOffset));
    const char16_t expected[] = u"Kavri";
    // Managed strings hold UTF-16, so the characters lie two bytes apart although the text was
    // given as a narrow literal.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], ReadAt<char16_t>(text, kManagedStringCharsOffset + i * 2)) << i;
    // On a 32-bit build an array has the 8-byte header, a bounds pointer and a length, 8 + 4 + 4 =
    // 16. A string has the header and its length, 8 + 4 = 12.
    if (sizeof(void*) == 4)
    {
        EXPECT_EQ(16u, kManagedArrayDataOffset);
        EXPECT_EQ(12u, kManagedStringCharsOffset);
    }

    // A boxed value follows the header.
    int32_t value = 1234;
    MonoObject* boxed = T().mono_value_box(MonoTestRuntime::Get().GetDomain(), T().mono_get_int32_class(), &value);
    EXPECT_EQ(static_cast<char*>(T().mono_object_unbox(boxed)), reinterpret_cast<char*>(boxed) + kManagedBoxedValueOffset);
}

TEST(ManagedLayout, EngineAssemblyForwardsToTheCoreModuleClasses)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    MonoImage* engine = MonoTestRuntime::Get().GetEngineImage();
    const char* const names[] = {"Object", "Component", "Behaviour", "MonoBehaviour", "ScriptableObject", "YieldInstruction",
        "Coroutine", "AsyncOperation", "WaitForSeconds", "Application", "StackTraceUtility"};
    for (const char* name : names)
    {
        MonoClass* viaFacade = MonoTestRuntime::Get().FindClass(engine, "KavriEngine", name);
        // Fatal, because the image query below would read through a null class.
        ASSERT_NE(nullptr, viaFacade) << name;
        // Pointer equality shows that both lookups end at one class. A second class of the same
        // name would break subclass checks and casts between game code and engine code.
        EXPECT_EQ(CoreClass("KavriEngine", name), viaFacade) << name;
        // The class has to report the core module as its home even though it was asked for through
        // the engine assembly.
        EXPECT_STREQ("KavriEngine.CoreModule", T().mono_image_get_name(T().mono_class_get_image(viaFacade))) << name;
    }
    // The script classes of a game derive from the same classes.
    MonoClass* behaviour = FixtureClass("FixtureBehaviour");
    ASSERT_NE(nullptr, behaviour);
    // The last argument leaves interfaces out of the search; the base-class chain alone has to
    // lead to Object.
    EXPECT_TRUE(T().mono_class_is_subclass_of(behaviour, CoreClass("KavriEngine", "Object"), false));
    // A subclass test would also accept a more distant ancestor, so these two lines ask for the
    // direct parent.
    EXPECT_EQ(CoreClass("KavriEngine", "Component"), T().mono_class_get_parent(CoreClass("KavriEngine", "Behaviour")));
    EXPECT_EQ(CoreClass("KavriEngine", "Object"), T().mono_class_get_parent(CoreClass("KavriEngine", "ScriptableObject")));
}

// Game assemblies reference the engine assembly: every public class of the core module must be
// reachable through it.
TEST(ManagedLayout, EngineAssemblyForwardsEveryPublicCoreClass)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    MonoObject* missing = CallFixture("FacadeFixture", "UnforwardedTypes", 0, nullptr);
    // Null would mean that the call itself failed. With that excluded, the text comparison below
    // shows in its failure message whatever the fixture returned.
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ("", MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(missing)));
}

// The logged entries of the engine's class table: every class exists, and every method has the
// argument list the engine invokes it with (a wrong list corrupts memory on invoke).
// Argument and result kinds: t text, o object, a array, i int, e enum, b bool, f float, l 64-bit
// integer, p native pointer, v value by address (a struct or an enum), r reference slot; result n
// none. A class entry has no method.
struct CoreEntry
{
    // Strictly increasing from row to row. Gaps are allowed, so a slot is not an index into the
    // array.
    int slot;
    const char* nameSpace;
    const char* className;
    // Null marks a class entry, for which only the existence of the class is checked; the fields
    // after it are then ignored.
    const char* method;
    bool instance;
    // One letter per declared parameter, in order, so the length of the string is also the
    // expected parameter count. An instance method's target is not listed. For example "aiiop" is
    // an array, two ints, an object and a native pointer.
    const char* arguments;
    char result;
};

// A new row has to go in at its slot's place, and the totals in TheListHoldsEveryLoggedEntryOnce
// have to change with it.
const CoreEntry kLoggedCoreEntries[] = {
    {2, "KavriEngine", "AnimationCurve", nullptr, false, "", 'n'},
    {3, "KavriEngine", "Application", "CallLogCallback", false, "tteb", 'n'},
    {4, "KavriEngine", "Application", "CallLowMemory", false, "", 'n'},
    {5, "KavriEngine", "Application", "InvokeOnBeforeRender", false, "", 'n'},
    {6, "KavriEngine", "AssemblyIsEditorAssembly", nullptr, false, "", 'n'},
    {7, "KavriEngine", "AssetBundleCreateRequest", nullptr, false, "", 'n'},
    {8, "KavriEngine", "AssetBundleRequest", nullptr, false, "", 'n'},
    {9, "KavriEngine", "AsyncOperation", nullptr, false, "", 'n'},
    {10, "KavriEngine", "AsyncOperation", "InvokeCompletionEvent", true, "", 'n'},
    {12, "KavriEngine", "AttributeHelperEngine", "CheckIsEditorScript", false, "o", 'b'},
    {13, "KavriEngine", "AttributeHelperEngine", "GetDefaultExecutionOrderFor", false, "o", 'i'},
    {14, "KavriEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion", false, "o", 'o'},
    {15, "KavriEngine", "AttributeHelperEngine", "GetRequiredComponents", false, "o", 'o'},
    {24, "KavriEngine", "Camera", "FireOnPostRender", false, "o", 'n'},
    {25, "KavriEngine", "Camera", "FireOnPreCull", false, "o", 'n'},
    {26, "KavriEngine", "Camera", "FireOnPreRender", false, "o", 'n'},
    {27, "KavriEngine", "ClassLibraryInitializer", "Init", false, "", 'n'},
    {29, "KavriEngine.Collections", "DeallocateOnJobCompletionAttribute", nullptr, false, "", 'n'},
    {30, "KavriEngine.Collections", "NativeContainerAttribute", nullptr, false, "", 'n'},
    {31, "KavriEngine.Collections", "NativeContainerIsAtomicWriteOnlyAttribute", nullptr, false, "", 'n'},
    {32, "KavriEngine.Collections", "NativeContainerSupportsDeallocateOnJobCompletionAttribute", nullptr, false, "", 'n'},
    {33, "KavriEngine.Collections", "NativeContainerSupportsMinMaxWriteRestrictionAttribute", nullptr, false, "", 'n'},
    {34, "KavriEngine.Collections", "NativeDisableParallelForRestrictionAttribute", nullptr, false, "", 'n'},
    {35, "KavriEngine.Collections", "NativeFixedLengthAttribute", nullptr, false, "", 'n'},
    {36, "KavriEngine.Collections", "NativeMatchesParallelForLengthAttribute", nullptr, false, "", 'n'},
    {37, "KavriEngine.Collections", "ReadOnlyAttribute", nullptr, false, "", 'n'},
    {38, "KavriEngine.Collections", "WriteOnlyAttribute", nullptr, false, "", 'n'},
    {42, "KavriEngine", "Component", nullptr, false, "", 'n'},
    {43, "KavriEngine", "ContextMenu", nullptr, false, "", 'n'},
    {44, "KavriEngine", "Coroutine", nullptr, false, "", 'n'},
    {45, "KavriEngine.CSSLayout", "Native", "CSSNodeMeasureInvoke", false, "pfefep", 'n'},
    {46, "KavriEngine", "CullingGroup", "SendEvents", false, "opi", 'n'},
    {53, "KavriEngine", "Display", "FireDisplaysUpdated", false, "", 'n'},
    {54, "KavriEngine", "Display", "RecreateDisplayList", false, "a", 'n'},
    {57, "KavriEngine.Experimental.Playables", "CameraPlayable", nullptr, false, "", 'n'},
    {58, "KavriEngine.Experimental.Playables", "MaterialEffectPlayable", nullptr, false, "", 'n'},
    {59, "KavriEngine.Experimental.Playables", "TextureMixerPlayable", nullptr, false, "", 'n'},
    {60, "KavriEngine.Experimental.Playables", "TexturePlayableOutput", nullptr, false, "", 'n'},
    {65, "KavriEngine.Experimental.Rendering", "RenderPipelineManager", "CleanupRenderPipeline", false, "", 'n'},
    {66, "KavriEngine.Experimental.Rendering", "RenderPipelineManager", "DoRenderLoop_Internal", false, "oap", 'n'},
    {72, "KavriEngine", "FailedToLoadScriptObject", nullptr, false, "", 'n'},
    {73, "KavriEngine", "Gradient", nullptr, false, "", 'n'},
    {83, "KavriEngine", "ISerializationCallbackReceiver", nullptr, false, "", 'n'},
    {84, "KavriEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize", true, "", 'n'},
    {85, "KavriEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize", true, "", 'n'},
    {86, "KavriEngine", "Keyframe", nullptr, false, "", 'n'},
    {90, "KavriEngine", "ManagedStreamHelpers", "ManagedStreamLength", false, "op", 'n'},
    {91, "KavriEngine", "ManagedStreamHelpers", "ManagedStreamRead", false, "aiiop", 'n'},
    {92, "KavriEngine", "ManagedStreamHelpers", "ManagedStreamSeek", false, "lvop", 'n'},
    {94, "KavriEngine", "MonoBehaviour", nullptr, false, "", 'n'},
    {95, "KavriEngine.Networking.PlayerConnection", "PlayerConnection", "ConnectedCallbackInternal", false, "i", 'n'},
    {96, "KavriEngine.Networking.PlayerConnection", "PlayerConnection", "DisconnectedCallback", false, "i", 'n'},
    {97, "KavriEngine.Networking.PlayerConnection", "PlayerConnection", "MessageCallbackInternal", false, "pllt", 'n'},
    {101, "KavriEngine", "Object", nullptr, false, "", 'n'},
    {103, "KavriEngine.Playables", "Playable", nullptr, false, "", 'n'},
    {104, "KavriEngine.Playables", "PlayableAsset", nullptr, false, "", 'n'},
    {105, "KavriEngine.Playables", "PlayableAsset", "Internal_CreatePlayable", false, "ovop", 'n'},
    {106, "KavriEngine.Playables", "PlayableAsset", "Internal_GetPlayableAssetDuration", false, "op", 'n'},
    {107, "KavriEngine.Playables", "PlayableBehaviour", nullptr, false, "", 'n'},
    {110, "KavriEngine.Playables", "PlayableOutput", nullptr, false, "", 'n'},
    {112, "KavriEngine.Playables", "ScriptPlayableOutput", nullptr, false, "", 'n'},
    {113, "KavriEngine", "PreferBinarySerialization", nullptr, false, "", 'n'},
    {124, "KavriEngine", "RectTransform", "SendReapplyDrivenProperties", false, "o", 'n'},
    {132, "KavriEngine", "ResourceRequest", nullptr, false, "", 'n'},
    {134, "KavriEngine.SceneManagement", "SceneManager", nullptr, false, "", 'n'},
    {135, "KavriEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged", false, "vv", 'n'},
    {136, "KavriEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded", false, "ve", 'n'},
    {137, "KavriEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded", false, "v", 'n'},
    {138, "KavriEngine", "ScriptableObject", nullptr, false, "", 'n'},
    {139, "KavriEngine", "SendMouseEvents", "DoSendMouseEvents", false, "i", 'n'},
    {140, "KavriEngine", "SendMouseEvents", "SetMouseMoved", false, "", 'n'},
    {141, "KavriEngine.Serialization", "FormerlySerializedAsAttribute", nullptr, false, "", 'n'},
    {142, "KavriEngine", "SerializeField", nullptr, false, "", 'n'},
    {143, "KavriEngine", "SerializePrivateVariables", nullptr, false, "", 'n'},
    {144, "KavriEngine", "SetupCoroutine", nullptr, false, "", 'n'},
    {145, "KavriEngine", "SetupCoroutine", "InvokeMember", false, "oto", 'o'},
    {146, "KavriEngine", "SetupCoroutine", "InvokeMoveNext", false, "op", 'n'},
    {147, "KavriEngine", "StackTraceUtility", "ExtractStackTrace", false, "", 't'},
    {148, "KavriEngine", "StackTraceUtility", "PostprocessStacktrace", false, "tb", 't'},
    {149, "KavriEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal", false, "orr", 'n'},
    {150, "KavriEngine", "StackTraceUtility", "SetProjectFolder", false, "t", 'n'},
    {153, "KavriEngine.D2U", "SpriteAtlasManager", "RequestAtlas", false, "t", 'b'},
    {154, "KavriEngine", "KavriException", nullptr, false, "", 'n'},
    {155, "KavriEngine", "KavriSynchronizationContext", "ExecuteTasks", false, "", 'n'},
    {156, "KavriEngine", "KavriSynchronizationContext", "InitializeSynchronizationContext", false, "", 'n'},
    {162, "KavriEngine", "WaitForEndOfFrame", nullptr, false, "", 'n'},
    {163, "KavriEngine", "WaitForFixedUpdate", nullptr, false, "", 'n'},
    {164, "KavriEngine", "WaitForSeconds", nullptr, false, "", 'n'},
    {165, "KavriEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeCompletedEvent", true, "e", 'n'},
    {166, "KavriEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeErrorEvent", true, "ti", 'n'},
    {167, "KavriEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeHypothesisGeneratedEvent", true, "t", 'n'},
    {168, "KavriEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeResultGeneratedEvent", true, "te", 'n'},
    {169, "KavriEngine.Windows.Speech", "PhraseRecognitionSystem", "PhraseRecognitionSystem_InvokeErrorEvent", false, "e", 'n'},
    {170, "KavriEngine.Windows.Speech", "PhraseRecognitionSystem", "PhraseRecognitionSystem_InvokeStatusChangedEvent", false, "e", 'n'},
    {171, "KavriEngine.Windows.Speech", "PhraseRecognizer", "InvokePhraseRecognizedEvent", true, "teall", 'n'},
    {172, "KavriEngine.Windows.Speech", "PhraseRecognizer", "MarshalSemanticMeaning", false, "pppi", 'o'},
};

// Whether the runtime's type is of the kind; "" when it is, else what it is.
std::string KindMismatch(char kind, MonoType* type)
{
    const int code = T().mono_type_get_type(type);
    // The runtime allocates this text, so it is copied into a std::string and then released with
    // the runtime's own free function.
    char* nameText = T().mono_type_get_name(type);
    const std::string name = nameText != nullptr ? nameText : "?";
    T().mono_kavri_g_free(nameText);
    // The type code does not show a reference: a string and a ref string both report kTypeString.
    // The trailing '&' in the name, as in "System.String&", is what tells them apart.
    const bool byReference = !name.empty() && name.back() == '&';
    // Stays false for a letter the switch does not know, so a typing mistake in the table is
    // reported as a mismatch.
    bool matches = false;
    switch (kind)
    {
        case 't': matches = code == kTypeString && !byReference; break;
        // Arrays and generic instances count as objects too, which lets GetRequiredComponents be
        // listed with an object result. A string has a code of its own and does not match here.
        case 'o': matches = (code == kTypeClass || code == kTypeObject || code == kTypeSZArray || code == kTypeGenericInstance) && !byReference; break;
        case 'a': matches = code == kTypeSZArray; break;
        case 'i': matches = code == kTypeInt32; break;
        case 'b': matches = code == kTypeBoolean; break;
        case 'f': matches = code == kTypeSingle; break;
        // Signed and unsigned are both accepted, since they take the same eight bytes in the
        // argument.
        case 'l': matches = code == kTypeInt64 || code == kTypeUInt64; break;
        // Matches System.IntPtr alone; an unmanaged pointer type such as void* has a different
        // code.
        case 'p': matches = code == kTypeIntPtr; break;
        // The code covers structs as well, so the type's class is asked whether it is an enum.
        case 'e': matches = code == kTypeValueType && T().mono_class_is_enum(T().mono_class_from_mono_type(type)); break;
        // Accepts an enum as well as a struct, because the caller passes the address of the value
        // in both cases.
        case 'v': matches = code == kTypeValueType; break;
        // Looks only at the '&', whatever type it refers to.
        case 'r': matches = byReference; break;
        case 'n': matches = code == kTypeVoid; break;
    }
    // The code is printed in decimal. Kind 't' against a ref string gives "System.String& (type
    // code 14)", 14 being kTypeString, 0x0e.
    return matches ? std::string() : name + " (type code " + std::to_string(code) + ")";
}

TEST(CoreModule, EveryLoggedEntryExistsWithTheArgumentsItIsInvokedWith)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    for (const CoreEntry& entry : kLoggedCoreEntries)
    {
        // Puts the slot and full name on every failure in this pass, which the bare assertions
        // below would not show.
        SCOPED_TRACE(std::to_string(entry.slot) + " " + entry.nameSpace + "." + entry.className + (entry.method ? std::string(".") + entry.method : ""));
        MonoClass* klass = CoreClass(entry.nameSpace, entry.className);
        // A fatal failure ends the whole test, so the rows after the first missing class are not
        // looked at.
        ASSERT_NE(nullptr, klass);
        if (entry.method == nullptr)
            continue;
        // Found as the engine finds it: by name alone, in the class or else its bases.
        MonoMethod* method = MonoTestRuntime::Get().FindMethod(klass, entry.method, -1);
        // The count of -1 in the lookup accepts any number of parameters, so the method found may
        // have a list other than the one expected. The checks below settle that.
        ASSERT_NE(nullptr, method);
        MonoMethodSignature* signature = T().mono_method_signature(method);
        ASSERT_NE(nullptr, signature);
        EXPECT_EQ(entry.instance, T().mono_signature_is_instance(signature) != 0);
        // Fatal, because the loop below steps through the letters and the parameters together and
        // needs both lists to be equally long.
        ASSERT_EQ(std::strlen(entry.arguments), T().mono_signature_get_param_count(signature));
        // The runtime's cursor through the parameters: null starts at the first one, and each call
        // moves it on. It therefore has to be new for each method and must survive between the
        // calls.
        void* iterator = nullptr;
        for (size_t i = 0; entry.arguments[i] != '\0'; ++i)
        {
            MonoType* type = T().mono_signature_get_params(signature, &iterator);
            ASSERT_NE(nullptr, type);
            EXPECT_EQ("", KindMismatch(entry.arguments[i], type)) << "argument " << i;
        }
        // The return type is not part of the parameter walk and is asked for separately; 'n'
        // stands for void.
        EXPECT_EQ("", KindMismatch(entry.result, T().mono_signature_get_return_type(signature))) << "result";
    }
}

// The list above is the whole set of logged entries, in slot order.
TEST(CoreModule, TheListHoldsEveryLoggedEntryOnce)
{
    // Looks at the table alone and needs no runtime, so the gate of the other tests is absent.
    size_t classes = 0;
    size_t methods = 0;
    for (const CoreEntry& entry : kLoggedCoreEntries)
        (entry.method != nullptr ? methods : classes) += 1;
    // Classes and methods are counted apart, so swapping one kind of row for the other is noticed
    // even when the total stays the same.
    EXPECT_EQ(45u, classes);
    EXPECT_EQ(51u, methods);
    // The strict comparison with the row before rules out a repeated slot as well as a wrong
    // order.
    for (size_t i = 1; i < std::size(kLoggedCoreEntries); ++i)
        EXPECT_LT(kLoggedCoreEntries[i - 1].slot, kLoggedCoreEntries[i].slot);
}

// The collector scans native stacks conservatively: an address kept in plain sight would hold the
// object by itself. Kept masked, it is only a number.
constexpr uintptr_t kAddressMask = uintptr_t(0x5A5A5A5A5A5A5A5AULL);

// What a test keeps of an object it must not refer to directly. A handle of 0 means that the
// object was not made. Otherwise the test owns the handle and has to free it.
struct HandleHeld
{
    uint32_t handle;
    // The address XORed with kAddressMask; a second XOR restores it. On a 32-bit build 0x08001000
    // is kept as 0x525A4A5A, which no longer looks like the object's address.
    uintptr_t maskedAddress;
};

// Made in a frame of its own, so that nothing but the handle refers to the object afterwards.
__attribute__((noinline)) HandleHeld MakeHandleHeldPayload(int32_t seed, bool weak)
{
    void* seedArgument[] = {&seed};
    MonoObject* payload = CallFixture("CollectorFixture", "MakePayload", 1, seedArgument);
    // Nothing was made, so the zero handle lets the caller's assertion stop the test.
    if (payload == nullptr)
        return HandleHeld{0, 0};
    // The false means "not pinned" for the strong handle and "do not track resurrection" for the
    // weak one. Since the strong handle does not pin, an unchanged address afterwards is the
    // collector's doing.
    const uint32_t handle = weak ? T().mono_gchandle_new_weakref(payload, false) : T().mono_gchandle_new(payload, false);
    return HandleHeld{handle, reinterpret_cast<uintptr_t>(payload) ^ kAddressMask};
}

// An object array filled from C by raw stores (no write barrier), the elements held by nothing else.
__attribute__((noinline)) HandleHeld MakeRawFilledSlots(int32_t count, int32_t& expectedSum)
{
    void* countArgument[] = {&count};
    MonoObject* slots = CallFixture("CollectorFixture", "MakeSlots", 1, countArgument);
    if (slots == nullptr)
        return HandleHeld{0, 0};
    // Taken before the loop, whose calls allocate and may start a collection; from here on the
    // array is held by its handle.
    const uint32_t handle = T().mono_gchandle_new(slots, false);
    expectedSum = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // The seeds differ per slot, 100 to 107 for eight slots, so the payloads do not all carry
        // the same seed.
        int32_t slotSeed = 100 + i;
        void* slotArgument[] = {&slotSeed};
        MonoObject* element = CallFixture("CollectorFixture", "MakePayload", 1, slotArgument);
        // The expected value is computed from the seed and not from the stored payload, so it does
        // not depend on that payload surviving.
        expectedSum += UnboxInt(CallFixture("CollectorFixture", "ExpectedChecksum", 1, slotArgument));
        // Writes the bare pointer into slot i, as the engine does, without telling the collector.
        // With 4-byte pointers slot 3 lies at 16 + 3 * 4 = 28.
        std::memcpy(reinterpret_cast<char*>(slots) + kManagedArrayDataOffset + i * sizeof(void*), &element, sizeof(void*));
    }
    return HandleHeld{handle, reinterpret_cast<uintptr_t>(slots) ^ kAddressMask};
}

// Alternates collections started by managed code with collections started through the function
// table, so both entry paths are used. It has its own frame, like the functions that make the
// objects.
__attribute__((noinline)) void CollectFully()
{
    // A full collection from managed code, then two through the table from C (natively: no abort).
    CallFixture("CollectorFixture", "CollectFromManaged", 0, nullptr);
    MonoCallCounter collections("mono_gc_collect");
    // Asking for the highest generation makes this a full collection.
    T().mono_gc_collect(T().mono_gc_max_generation());
    CallFixture("CollectorFixture", "CollectFromManaged", 0, nullptr);
    T().mono_gc_collect(T().mono_gc_max_generation());
    // The managed collection between the two native ones does not pass through the table, so the
    // count is 2 and not 3.
    EXPECT_EQ(2, collections.GetCount());
}

// The engine keeps raw object pointers and writes references into arrays without a write
// barrier: the collector must neither move nor free what a strong handle holds.
TEST(Collector, HandleHeldObjectsStayPutThroughFullCollections)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    const HandleHeld payload = MakeHandleHeldPayload(7, false);
    // Fatal, because a zero handle has no object to follow through the collections.
    ASSERT_NE(0u, payload.handle);
    int32_t seed = 7;
    void* seedArgument[] = {&seed};
    const int32_t expected = UnboxInt(CallFixture("CollectorFixture", "ExpectedChecksum", 1, seedArgument));
    int32_t expectedSlots = 0;
    const HandleHeld slots = MakeRawFilledSlots(8, expectedSlots);
    ASSERT_NE(0u, slots.handle);
    // Objects held only weakly show that the collections do reclaim what nothing holds.
    std::vector<uint32_t> weak;
    // Many objects are made because the conservative scan may find leftover addresses on the stack
    // and keep a few of them alive. A single weak object would prove little.
    for (int32_t i = 0; i < 64; ++i)
        weak.push_back(MakeHandleHeldPayload(500 + i, true).handle);

    CollectFully();

    MonoObject* target = T().mono_gchandle_get_target(payload.handle);
    // The unmasked address is formed only now, after the collections, so it could not have kept
    // the object alive during them.
    EXPECT_EQ(payload.maskedAddress ^ kAddressMask, reinterpret_cast<uintptr_t>(target)) << "the collector moved the object";
    void* payloadArgument[] = {target};
    // An unchanged address is not enough, since the memory could have been freed and used again.
    // The checksum is therefore recomputed from the object's contents.
    EXPECT_EQ(expected, UnboxInt(CallFixture("CollectorFixture", "PayloadChecksum", 1, payloadArgument)));
    MonoObject* slotsTarget = T().mono_gchandle_get_target(slots.handle);
    EXPECT_EQ(slots.maskedAddress ^ kAddressMask, reinterpret_cast<uintptr_t>(slotsTarget));
    void* slotsArgument[] = {slotsTarget};
    // Reads the payloads through the array, whose slots were their sole intended holders. A
    // payload freed because its raw store went unnoticed would upset the sum.
    EXPECT_EQ(expectedSlots, UnboxInt(CallFixture("CollectorFixture", "SumSlots", 1, slotsArgument)));

    int reclaimed = 0;
    for (uint32_t handle : weak)
    {
        // The target has to be read before the handle is freed on the next line; null means that
        // the object was collected.
        reclaimed += T().mono_gchandle_get_target(handle) == nullptr ? 1 : 0;
        T().mono_gchandle_free(handle);
    }
    // Asks for at least one and not all 64, because a conservative collector may keep some. With
    // none reclaimed, the survival checks above would show nothing.
    EXPECT_GT(reclaimed, 0) << "no weakly held object was collected";
    T().mono_gchandle_free(slots.handle);
    T().mono_gchandle_free(payload.handle);
}

TEST(Harness, TestLogInternalCallReachesTheLog)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // The log is shared between tests, and the comparison below expects exactly one line.
    MonoTestRuntime::Get().ClearTestLog();
    LogTestCapture capture;
    void* arguments[] = {MonoTestRuntime::Get().NewString("hello from managed code")};
    CallFixture("LayoutFixture", "Log", 1, arguments);
    // The managed call has to arrive in two places: the runtime's list of test lines, compared
    // exactly, and the engine's printed log, searched because it may hold other text.
    EXPECT_EQ(std::vector<std::string>{"hello from managed code"}, MonoTestRuntime::Get().GetTestLogLines());
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("hello from managed code"));
}

TEST(Harness, CountingWrapperCountsAndForwards)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    const int index = FindMonoFunctionIndex("mono_runtime_invoke");
    // Remembered so that both the replacement and the later restoration can be checked by pointer.
    void* const runtimeFunction = GetMonoFunctionEntry(T(), index);
    {
        // While this object lives, the table entry points to a counting wrapper. The inner scope
        // ends its life before the restoration check.
        MonoCallCounter invokes("mono_runtime_invoke");
        ASSERT_TRUE(invokes.IsValid());
        EXPECT_NE(runtimeFunction, GetMonoFunctionEntry(T(), index));
        int32_t count = 3;
        void* arguments[] = {&count};
        for (int i = 0; i < 4; ++i)
        {
            MonoObject* array = CallFixture("LayoutFixture", "MakeInts", 1, arguments);
            ASSERT_NE(nullptr, array);
            // The right array length shows that the wrapper passes arguments and result through
            // and does not merely count.
            EXPECT_EQ(uintptr_t(3), ReadAt<uintptr_t>(array, kManagedArrayLengthOffset));
        }
        // CallFixture makes one invoke per call, so four rounds give 4. Finding the method adds
        // nothing to the count.
        EXPECT_EQ(4, invokes.GetCount());
    }
    // The counter has gone out of scope, and the table has to hold the runtime's own function
    // again.
    EXPECT_EQ(runtimeFunction, GetMonoFunctionEntry(T(), index));
    // An unknown name gives a counter that reports itself invalid, so a misspelled name can be
    // caught by checking IsValid.
    MonoCallCounter unknown("mono_no_such_function");
    EXPECT_FALSE(unknown.IsValid());
}

TEST(Harness, ShutdownOutputComparisonDropsOnlyTheThreadParkLine)
{
    // The newline belongs to what is dropped; leaving it would put an empty line into the compared
    // output.
    const std::string line = std::string(kMonoThreadParkTimeoutLine) + "\n";
    EXPECT_EQ("a\nb\n", WithoutThreadParkTimeoutLines("a\n" + line + "b\n" + line));
    EXPECT_EQ("", WithoutThreadParkTimeoutLines(line));
    // A line that only contains it, or has more, is kept.
    const std::string longer = std::string("x ") + kMonoThreadParkTimeoutLine + "\n";
    EXPECT_EQ(longer, WithoutThreadParkTimeoutLines(longer));
    // The last piece has no newline and has to come back without one added.
    EXPECT_EQ("tail", WithoutThreadParkTimeoutLines(line + "tail"));
}

TEST(ManagedHelpers, AttributeHelperAnswersFromTheAttributes)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    MonoClass* base = FixtureClass("AttributedBase");
    MonoClass* derived = FixtureClass("AttributedDerived");
    MonoClass* plain = FixtureClass("PlainBehaviour");
    ASSERT_NE(nullptr, base);
    ASSERT_NE(nullptr, derived);
    ASSERT_NE(nullptr, plain);
    // Wraps the shared pattern of these helpers: one System.Type argument, passed as the object
    // pointer itself because it is a reference, to a static method.
    auto ask = [](const char* method, MonoClass* klass) {
        void* arguments[] = {SystemTypeOf(klass)};
        return CallCore("KavriEngine", "AttributeHelperEngine", method, 1, nullptr, arguments);
    };
    EXPECT_EQ(-5, UnboxInt(ask("GetDefaultExecutionOrderFor", derived)));
    // 0 is a real answer here, since a missing result would have been unboxed as -1.
    EXPECT_EQ(0, UnboxInt(ask("GetDefaultExecutionOrderFor", plain)));
    // Editor scripts are those of an editor assembly.
    MonoClass* editorOnly = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetEditorFixturesImage(), "KavriTest", "EditorOnlyBehaviour");
    ASSERT_NE(nullptr, editorOnly);
    EXPECT_TRUE(UnboxBool(ask("CheckIsEditorScript", editorOnly)));
    EXPECT_FALSE(UnboxBool(ask("CheckIsEditorScript", derived)));
    // The comparison is by pointer, which works because the runtime hands out the same System.Type
    // object for the same class.
    EXPECT_EQ(SystemTypeOf(base), ask("GetParentTypeDisallowingMultipleInclusion", derived));
    EXPECT_EQ(nullptr, ask("GetParentTypeDisallowingMultipleInclusion", plain));
    // Camera and Transform from the derived class, Transform again from the base: two types.
    MonoObject* required = ask("GetRequiredComponents", derived);
    ASSERT_NE(nullptr, required);
    EXPECT_EQ(uintptr_t(2), ReadAt<uintptr_t>(required, kManagedArrayLengthOffset));
    // A class without requirements gives null and not an empty array, so a caller has to test for
    // null before reading a length.
    EXPECT_EQ(nullptr, ask("GetRequiredComponents", plain));
}

TEST(ManagedHelpers, CoroutineStepsThroughInvokeMoveNext)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    int32_t steps = 3;
    void* stepArgument[] = {&steps};
    MonoObject* enumerator = CallFixture("HelperFixture", "MakeCounter", 1, stepArgument);
    ASSERT_NE(nullptr, enumerator);
    std::vector<bool> results;
    for (int i = 0; i < 4; ++i)
    {
        // Neither 0 nor 1, so the check below can tell an answer from a byte that was never
        // written.
        uint8_t more = 0xCD;
        void* address = &more;
        // The second parameter is an IntPtr, a value type, so the invoke needs the address of the
        // pointer and not the pointer itself. Passing address alone would take the bytes of more
        // for the pointer.
        void* arguments[] = {enumerator, &address};
        CallCore("KavriEngine", "SetupCoroutine", "InvokeMoveNext", 2, nullptr, arguments);
        ASSERT_TRUE(more == 0 || more == 1) << int(more);
        results.push_back(more == 1);
    }
    // A counter of three steps answers true three times, and the fourth call reports the end.
    EXPECT_EQ((std::vector<bool>{true, true, true, false}), results);

    // InvokeMember starts a coroutine method of a script by name with its one argument.
    MonoObject* behaviour = T().mono_object_new(MonoTestRuntime::Get().GetDomain(), FixtureClass("FixtureBehaviour"));
    ASSERT_NE(nullptr, behaviour);
    // mono_object_new only allocates; this call runs the parameterless constructor.
    T().mono_runtime_object_init(behaviour);
    int32_t two = 2;
    // InvokeMember takes the script method's argument as an object, so the integer has to be
    // boxed. A bare address would be taken for an object pointer.
    MonoObject* boxedTwo = T().mono_value_box(MonoTestRuntime::Get().GetDomain(), T().mono_get_int32_class(), &two);
    void* memberArguments[] = {behaviour, MonoTestRuntime::Get().NewString("Counting"), boxedTwo};
    // The method is static, so the script goes in as the first argument and not as the target.
    MonoObject* counting = CallCore("KavriEngine", "SetupCoroutine", "InvokeMember", 3, nullptr, memberArguments);
    ASSERT_NE(nullptr, counting);
    // Steps once more than the 2 given to the coroutine; the extra step must not raise the counter
    // any further.
    for (int i = 0; i < 3; ++i)
    {
        uint8_t more = 0;
        void* address = &more;
        void* arguments[] = {counting, &address};
        CallCore("KavriEngine", "SetupCoroutine", "InvokeMoveNext", 2, nullptr, arguments);
    }
    int32_t counter = -1;
    // Copies the raw field value into counter, which therefore has to be exactly as wide as the
    // field. The starting -1 would show that nothing was copied.
    T().mono_field_get_value(behaviour, T().mono_class_get_field_from_name(FixtureClass("FixtureBehaviour"), "counter"), &counter);
    EXPECT_EQ(2, counter);

    // A name the script does not have: an exception for the caller, no call.
    void* missingArguments[] = {behaviour, MonoTestRuntime::Get().NewString("NoSuchCoroutine"), nullptr};
    std::string failure;
    // Invoked directly and not through CallCore, which would record the expected exception as a
    // test failure.
    EXPECT_EQ(nullptr, MonoTestRuntime::Get().Invoke(MonoTestRuntime::Get().FindMethod(CoreClass("KavriEngine", "SetupCoroutine"), "InvokeMember", 3),
        nullptr, missingArguments, &failure));
    EXPECT_NE(std::string::npos, failure.find("MissingMethodException")) << failure;
}

TEST(ManagedHelpers, StackTraceUtilityFormatsExceptionsAndStripsInternalFrames)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // Creates the exception without throwing it, so it has no stack trace of its own. The helper
    // still has to return a trace string and not null.
    MonoException* exception = T().mono_exception_from_name_msg(T().mono_get_corlib(), "System", "InvalidOperationException", "boom");
    ASSERT_NE(nullptr, exception);
    MonoString* message = nullptr;
    MonoString* trace = nullptr;
    // The two results are reference parameters, so the address of each slot is passed. That is one
    // level of indirection, while an IntPtr result address needs two.
    void* arguments[] = {exception, &message, &trace};
    CallCore("KavriEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal", 3, nullptr, arguments);
    // The type name appears without its namespace, followed by the message.
    EXPECT_EQ("InvalidOperationException: boom", MonoTestRuntime::Get().ToUTF8(message));
    EXPECT_NE(nullptr, trace);

    bool strip = true;
    void* postArguments[] = {
        MonoTestRuntime::Get().NewString("Game.Player:Update()\nKavriEngine.SetupCoroutine:InvokeMoveNext(IEnumerator, IntPtr)\nGame.Player:Jump()\n"),
        &strip};
    MonoObject* cleaned = CallCore("KavriEngine", "StackTraceUtility", "PostprocessStacktrace", 2, nullptr, postArguments);
    // The middle frame goes together with its newline, so no gap stays between the two game
    // frames.
    EXPECT_EQ("Game.Player:Update()\nGame.Player:Jump()\n", MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(cleaned)));

    MonoObject* own = CallCore("KavriEngine", "StackTraceUtility", "ExtractStackTrace", 0, nullptr, nullptr);
    ASSERT_NE(nullptr, own);
    // The helper is itself on the stack while it collects the trace, so its own frames have to be
    // taken out.
    EXPECT_EQ(std::string::npos, MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(own)).find("StackTraceUtility"));
}

// The engine's callbacks raise the script events with the arguments it passes.
TEST(ManagedHelpers, EngineCallbacksReachTheScriptEvents)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    CallFixture("EventFixture", "Subscribe", 0, nullptr);
    // Takes the lines and empties the log, so each comparison sees only what was logged since the
    // one before.
    auto lines = [] {
        std::vector<std::string> taken = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return taken;
    };
    // Throws away whatever earlier tests or the subscription left behind.
    lines();

    // An enum is passed as the address of its underlying integer; the expected line shows that 2
    // arrives as Warning.
    int32_t warning = 2;
    bool mainThread = true;
    void* logArguments[] = {MonoTestRuntime::Get().NewString("condition"), MonoTestRuntime::Get().NewString("trace"), &warning, &mainThread};
    CallCore("KavriEngine", "Application", "CallLogCallback", 4, nullptr, logArguments);
    // On the main thread the ordinary handler and the threaded one both hear the entry, the
    // ordinary one first.
    EXPECT_EQ((std::vector<std::string>{"log condition|trace|Warning", "threaded condition"}), lines());
    // From another thread only the threaded handlers hear it.
    mainThread = false;
    // The argument array holds the address of mainThread, so changing the variable was enough and
    // the array can be used again.
    CallCore("KavriEngine", "Application", "CallLogCallback", 4, nullptr, logArguments);
    EXPECT_EQ((std::vector<std::string>{"threaded condition"}), lines());

    CallCore("KavriEngine", "Application", "CallLowMemory", 0, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"low memory"}), lines());

    // Scenes go by address: the managed side reads the handle in place.
    int32_t scene = 41;
    int32_t other = 42;
    int32_t additive = 1;
    void* loadedArguments[] = {&scene, &additive};
    CallCore("KavriEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded", 2, nullptr, loadedArguments);
    void* activeArguments[] = {&scene, &other};
    CallCore("KavriEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged", 2, nullptr, activeArguments);
    // Compared only after both calls, so the order in which the two events arrive is checked as
    // well.
    EXPECT_EQ((std::vector<std::string>{"loaded 41 Additive", "active 41 -> 42"}), lines());

    // A null reference argument is a null entry in the array. The handler has to receive it as
    // null without an exception.
    void* cameraArguments[] = {nullptr};
    CallCore("KavriEngine", "Camera", "FireOnPreCull", 1, nullptr, cameraArguments);
    EXPECT_EQ((std::vector<std::string>{"pre-cull null"}), lines());

    MonoClass* intPtrClass = MonoTestRuntime::Get().FindClass(T().mono_get_corlib(), "System", "IntPtr");
    ASSERT_NE(nullptr, intPtrClass);
    // A new array starts zeroed, so this passes three null display pointers; the test depends only
    // on their number.
    MonoArray* nativeDisplays = T().mono_array_new(MonoTestRuntime::Get().GetDomain(), intPtrClass, 3);
    void* displayArguments[] = {nativeDisplays};
    CallCore("KavriEngine", "Display", "RecreateDisplayList", 1, nullptr, displayArguments);
    CallCore("KavriEngine", "Display", "FireDisplaysUpdated", 0, nullptr, nullptr);
    // The two calls together give a single line, so rebuilding the list and announcing it must not
    // both raise the event.
    EXPECT_EQ((std::vector<std::string>{"displays 3"}), lines());

    // An operation's completion runs its callbacks once.
    MonoObject* operation = CallFixture("EventFixture", "WatchedOperation", 0, nullptr);
    ASSERT_NE(nullptr, operation);
    CallCore("KavriEngine", "AsyncOperation", "InvokeCompletionEvent", 0, operation, nullptr);
    CallCore("KavriEngine", "AsyncOperation", "InvokeCompletionEvent", 0, operation, nullptr);
    // The second call has to add nothing, so one line is expected from two calls.
    EXPECT_EQ((std::vector<std::string>{"completed True"}), lines());
}

// The engine's managed-stream file back end calls these with (int64, enum, object, address) and
// (array, int, int, object, address): the answers land at the address.
TEST(ManagedHelpers, StreamHelpersAnswerThroughTheAddress)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    int32_t length = 600;
    void* lengthArgument[] = {&length};
    MonoObject* stream = CallFixture("StreamFixture", "MakeStream", 1, lengthArgument);
    ASSERT_NE(nullptr, stream);

    // The -1 would remain if the helper failed to write its answer.
    int64_t size = -1;
    void* sizeAddress = &size;
    // The stream is a reference and goes in directly. The result address is an IntPtr value and
    // goes in by its own address, as with InvokeMoveNext.
    void* lengthArguments[] = {stream, &sizeAddress};
    CallCore("KavriEngine", "ManagedStreamHelpers", "ManagedStreamLength", 2, nullptr, lengthArguments);
    EXPECT_EQ(600, size);

    int64_t offset = 300;
    int32_t origin = 0; // from the beginning
    int64_t position = -1;
    void* positionAddress = &position;
    // The order follows the "lvop" row of the table: the 64-bit offset and the origin by address,
    // the stream as an object, then the address for the answer.
    void* seekArguments[] = {&offset, &origin, stream, &positionAddress};
    CallCore("KavriEngine", "ManagedStreamHelpers", "ManagedStreamSeek", 4, nullptr, seekArguments);
    EXPECT_EQ(300, position);

    MonoArray* buffer = T().mono_array_new(MonoTestRuntime::Get().GetDomain(), T().mono_get_byte_class(), 16);
    int32_t start = 0;
    int32_t count = 16;
    int32_t read = -1;
    void* readAddress = &read;
    void* readArguments[] = {buffer, &start, &count, stream, &readAddress};
    // Gives no position, so the read goes on from where the seek left the stream.
    CallCore("KavriEngine", "ManagedStreamHelpers", "ManagedStreamRead", 5, nullptr, readArguments);
    ASSERT_EQ(16, read);
    // The stream's byte at position p is p % 251. Reading from 300 therefore gives 300 - 251 = 49
    // first and 64 last, which also proves that the seek took effect.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((300 + i) % 251, ReadAt<uint8_t>(buffer, kManagedArrayDataOffset + i)) << i;

    // No stream: an argument exception, and nothing written.
    int64_t untouched = 77;
    void* untouchedAddress = &untouched;
    void* nullStreamArguments[] = {nullptr, &untouchedAddress};
    std::string failure;
    // Invoked directly, because CallCore would report the expected exception as a failure.
    EXPECT_EQ(nullptr, MonoTestRuntime::Get().Invoke(MonoTestRuntime::Get().FindMethod(CoreClass("KavriEngine", "ManagedStreamHelpers"),
        "ManagedStreamLength", 2), nullptr, nullStreamArguments, &failure));
    EXPECT_NE(std::string::npos, failure.find("ArgumentNullException")) << failure;
    // The 77 has to survive, which shows that the argument was checked before anything was
    // written.
    EXPECT_EQ(77, untouched);
}

TEST(ManagedHelpers, ClassLibraryInitializerFixesTheInvariantCulture)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    CallCore("KavriEngine", "ClassLibraryInitializer", "Init", 0, nullptr, nullptr);
    MonoObject* culture = CallFixture("HelperFixture", "CurrentCultureName", 0, nullptr);
    EXPECT_EQ("", MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(culture)));
    double value = 1.5;
    void* arguments[] = {&value};
    MonoObject* text = CallFixture("HelperFixture", "FormatNumber", 1, arguments);
    // A culture with a decimal comma would give "1,5", so the point shows that number formatting
    // no longer follows the machine's settings.
    EXPECT_EQ("1.5", MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(text)));
}

TEST(ManagedHelpers, SynchronizationContextRunsPostedWorkAtExecuteTasks)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // Has to come before the posting, which needs a context to post to.
    CallCore("KavriEngine", "KavriSynchronizationContext", "InitializeSynchronizationContext", 0, nullptr, nullptr);
    MonoTestRuntime::Get().ClearTestLog();
    void* arguments[] = {MonoTestRuntime::Get().NewString("posted on the main thread")};
    EXPECT_TRUE(UnboxBool(CallFixture("HelperFixture", "PostLog", 1, arguments)));
    // Posting only queues the work. A line at this point would mean that it ran at once, inside
    // the call that posted it.
    EXPECT_TRUE(MonoTestRuntime::Get().GetTestLogLines().empty());
    CallCore("KavriEngine", "KavriSynchronizationContext", "ExecuteTasks", 0, nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>{"posted on the main thread"}, MonoTestRuntime::Get().GetTestLogLines());
    CallCore("KavriEngine", "KavriSynchronizationContext", "ExecuteTasks", 0, nullptr, nullptr);
    // The log was not cleared in between, so a count still at 1 shows that the second pass found
    // the queue empty and did not repeat the work.
    EXPECT_EQ(1u, MonoTestRuntime::Get().GetTestLogLines().size());
}

TEST(ManagedHelpers, SynchronizationContextTakesWorkFromOtherThreads)
{
    // Comes before the runtime gate, so under the emulator the test ends without starting a
    // managed thread.
    if (RunningUnderEmulator())
        GTEST_SKIP() << "qemu-i386 can leave a thread on another's thread-local storage after a signal, and the runtime then hangs";
    KAVRI_REQUIRE_MONO_RUNTIME();
    CallCore("KavriEngine", "KavriSynchronizationContext", "InitializeSynchronizationContext", 0, nullptr, nullptr);
    MonoTestRuntime::Get().ClearTestLog();
    void* arguments[] = {MonoTestRuntime::Get().NewString("posted from a worker")};
    EXPECT_TRUE(UnboxBool(CallFixture("HelperFixture", "PostLogFromWorkerThread", 1, arguments)));
    // The worker's line must not appear yet, because the work waits for the thread that calls
    // ExecuteTasks.
    EXPECT_TRUE(MonoTestRuntime::Get().GetTestLogLines().empty());
    CallCore("KavriEngine", "KavriSynchronizationContext", "ExecuteTasks", 0, nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>{"posted from a worker"}, MonoTestRuntime::Get().GetTestLogLines());
}
} // namespace
