// The scripting API layer, its exceptions, internal-call registration, the class lookups and the
// core class table against the real legacy runtime with the engine's assemblies and the fixtures.
#include "KavriManagedRuntimeFiles.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Exercises the scripting layer against a live legacy Mono runtime: strings, boxes, method and
// class lookups, the core class table, exceptions raised from native code, constructors and
// arrays. The tests share one fixture, which installs an image table before the test body and
// removes the provider afterwards. Several tests also touch process-wide state, namely the runtime
// function table, the core class table and the registered internal calls, so they build or
// register what they need themselves. Exceptions travel a round trip: the test invokes a managed
// fixture method, that calls back into native code here, and the managed side catches what was
// raised and returns it as text.
KAVRI_MONO_TEST_SCENARIO("Mono", "libmono.so", "v2.0.50727", true, false, false, false)

namespace
{
// Asks the test runtime for the class directly in the fixtures image, without the installed image
// table, so a result from the lookups under test can be compared with one that did not come
// through them.
MonoClass* FixtureClass(const char* name)
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest", name);
}

// Index 0 the engine assembly, 1 the core module (or what stands in for it), 48 the fixtures.
void InstallImageTable(MonoImage* coreModule)
{
    // The listed name stays the core module's whatever image is passed. That lets a test put a
    // variant assembly, or null for an absent module, behind the same name.
    InstallFixtureImageTable(coreModule, kCoreModuleAssemblyName);
}

// Installs the table anew for each test, so a test may swap the core module image or drop the
// provider. The core class table is not part of this: TearDown leaves it as the last build made
// it, so a test that reads it has to build it first.
class ScriptingAPI : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the table is installed, because the next line already asks the
        // runtime for an image.
        KAVRI_REQUIRE_MONO_RUNTIME();
        InstallImageTable(MonoTestRuntime::Get().GetCoreModuleImage());
    }
    void TearDown() override { SetScriptingImageTableProvider(nullptr); }
};

// Counts mono_string_to_utf8 calls while it lives.
class ConversionCounter
{
public:
    // Hooks the entry in the shared function table, so it sees the calls that go through
    // g_MonoFunctions. The original must be stored and the count reset before Count is installed,
    // since Count uses both. Only one counter may live at a time: a second one would save Count as
    // the original, and Count would then call itself without end.
    ConversionCounter() : m_Saved(g_MonoFunctions.mono_string_to_utf8)
    {
        s_Original = m_Saved;
        s_Count = 0;
        g_MonoFunctions.mono_string_to_utf8 = Count;
    }
    // Restores from the member, not from the static, so the table gets back what this instance
    // found when it was made.
    ~ConversionCounter() { g_MonoFunctions.mono_string_to_utf8 = m_Saved; }
    int Calls() const { return s_Count; }

private:
    // Must match the runtime's plain C signature, which leaves no room for an object pointer. This
    // is why the original and the count are static.
    static char* Count(MonoString* string)
    {
        ++s_Count;
        return s_Original(string);
    }
    static inline char* (*s_Original)(MonoString*) = nullptr;
    static inline int s_Count = 0;
    char* (*m_Saved)(MonoString*);
};

// Builds a managed string from exact UTF-16 units by one of three routes: the empty string, the
// UTF-16 constructor for units without a NUL, and the length-counted byte constructor for units
// with one.
ScriptingStringPtr FromUnits(const std::vector<uint16_t>& units)
{
    MonoString* string = g_MonoFunctions.mono_string_new_len(g_MonoFunctions.mono_domain_get(), "", 0);
    if (units.empty())
        return reinterpret_cast<ScriptingStringPtr>(string);
    // The copy exists to gain a terminator: mono_string_from_utf16 takes no length and the
    // caller's vector has no closing zero.
    std::vector<uint16_t> terminated(units);
    terminated.push_back(0);
    // mono_string_from_utf16 stops at the first NUL: strings with inner NULs are built from bytes.
    bool hasNul = false;
    for (uint16_t unit : units)
        hasNul = hasNul || unit == 0;
    if (!hasNul)
        return reinterpret_cast<ScriptingStringPtr>(g_MonoFunctions.mono_string_from_utf16(terminated.data()));
    // Each unit is narrowed to one byte, and the runtime reads those bytes as UTF-8. So units in a
    // string with an inner NUL must stay below 0x80; a larger one would be cut or misread.
    std::string bytes(units.begin(), units.end());
    // The explicit size is what carries the NUL through: ten units with a zero at index 4 still
    // give a string of length 10.
    return reinterpret_cast<ScriptingStringPtr>(g_MonoFunctions.mono_string_new_len(g_MonoFunctions.mono_domain_get(), bytes.data(), unsigned(bytes.size())));
}
}

// Pins the limit of the fast path through the number of runtime conversions. Up to and including
// 256 ASCII units the text is converted without mono_string_to_utf8; 257 units, or a single unit
// outside ASCII, cost one runtime call.
TEST_F(ScriptingAPI, ManagedStringToStringTakesTheFastPathForShortAsciiOnly)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> units;
        std::string expected;
        // Expected calls of mono_string_to_utf8 for this string: 0 for the fast path, 1 for the
        // runtime's conversion.
        int runtimeConversions;
    };
    std::vector<uint16_t> ascii256(256, 'a');
    std::vector<uint16_t> ascii257(257, 'b');
    std::vector<uint16_t> nonAscii = {'a', 0x00E9, 'c'};
    std::vector<uint16_t> innerNul = {'a', 'b', 'c', 'd', 0, 'f', 'g', 'h', 'i', 'j'};
    // Long enough to miss the fast path, with the NUL at index 5. The runtime's result is read as
    // a C string, so just the five units before the NUL survive, while the short string with a NUL
    // keeps all ten.
    std::vector<uint16_t> longInnerNul(300, 'x');
    longInnerNul[5] = 0;
    // The non-ASCII literal is split before its last letter because "\xA9c" would be read as one
    // longer hex escape. The string with the inner NUL is built with its length, or the
    // std::string would end after "abcd".
    const Case cases[] = {
        {"256 ASCII units", ascii256, std::string(256, 'a'), 0},
        {"257 ASCII units", ascii257, std::string(257, 'b'), 1},
        {"one non-ASCII unit", nonAscii, "a\xC3\xA9" "c", 1},
        {"a NUL unit inside 10 units", innerNul, std::string("abcd\0fghij", 10), 0},
        {"a NUL unit inside 300 units", longInnerNul, std::string(5, 'x'), 1},
        {"empty", {}, "", 0},
    };
    for (const Case& c : cases)
    {
        ScriptingStringPtr string = FromUnits(c.units);
        ASSERT_NE(nullptr, string) << c.name;
        // Checks the helper before the conversion: had FromUnits lost units at a NUL, the case
        // would no longer test the length it claims to.
        ASSERT_EQ(int(c.units.size()), GetManagedStringLength(string)) << c.name;
        ConversionCounter counter;
        const EngineString converted = ManagedStringToString(string);
        // Compares by size as well as by content, since a comparison through c_str() alone would
        // end at the inner NUL and accept a cut string.
        EXPECT_EQ(c.expected, std::string(converted.c_str(), converted.size())) << c.name;
        EXPECT_EQ(c.runtimeConversions, counter.Calls()) << c.name;
    }
    EXPECT_TRUE(ManagedStringToString(nullptr).empty());
}

// The comparisons with shared are by pointer: empty text must give the runtime's one empty string
// object, not a new string that merely has length 0.
TEST_F(ScriptingAPI, EmptyEngineTextGivesTheSharedEmptyString)
{
    ScriptingStringPtr shared = reinterpret_cast<ScriptingStringPtr>(g_MonoFunctions.mono_kavri_string_empty_wrapper());
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(shared, NewManagedString(""));
    EXPECT_EQ(shared, NewManagedStringFromEngineString(EngineString()));
    // A buffer that begins with NUL counts as empty even though its length says 4, so the text
    // after the NUL is not carried over.
    EXPECT_EQ(shared, NewManagedStringFromBuffer("\0abc", 4));
    const uint16_t noUnits[] = {0};
    EXPECT_EQ(shared, NewManagedStringFromUTF16(noUnits));
    ScriptingStringPtr text = NewManagedString("Kavri \xC3\xA9");
    ASSERT_NE(nullptr, text);
    // The source has 8 bytes, but the length counts UTF-16 units: the last character takes two
    // bytes in UTF-8 and one unit here, which gives 7.
    EXPECT_EQ(7, GetManagedStringLength(text));
    EXPECT_EQ(std::string("Kavri \xC3\xA9"), ManagedStringToString(text).c_str());
    EXPECT_EQ(std::string("3 of 4"), ManagedStringToString(NewManagedStringFormat("%d of %d", 3, 4)).c_str());
    // The length cuts the text: 3 of the 6 characters are taken, so the buffer needs no terminator
    // at that place.
    EXPECT_EQ(std::string("abc"), ManagedObjectToStringIfString(NewManagedStringFromBuffer("abcdef", 3)).c_str());
}

TEST_F(ScriptingAPI, BoxedValuesAreReadWhereTheLayoutPutsThem)
{
    int32_t seven = 7;
    MonoObject* boxedInt = g_MonoFunctions.mono_value_box(g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_get_int32_class(), &seven);
    float half = 0.5f;
    MonoObject* boxedFloat = g_MonoFunctions.mono_value_box(g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_get_single_class(), &half);
    mono_byte yes = 1;
    MonoObject* boxedTrue = g_MonoFunctions.mono_value_box(g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_get_boolean_class(), &yes);
    EXPECT_EQ(7, GetBoxedInt32(boxedInt));
    // A box of another type gives -1 instead of the float's bits read as an integer. Since -1 is
    // also a valid integer, a caller cannot tell the two apart by the result alone.
    EXPECT_EQ(-1, GetBoxedInt32(boxedFloat));
    EXPECT_TRUE(GetBoxedBoolean(boxedTrue));
    // The class of the box decides, not its bytes: the boxed 7 is nonzero and still reads as
    // false.
    EXPECT_FALSE(GetBoxedBoolean(boxedInt));
    EXPECT_FALSE(GetBoxedBoolean(nullptr));
    // The value follows the header, as the unbox address says.
    EXPECT_EQ(reinterpret_cast<char*>(boxedInt) + kManagedBoxedValueOffset, g_MonoFunctions.mono_object_unbox(boxedInt));
}

// The search starts at the derived class and goes on to its base. A method that fails the count or
// a flag is passed over and the search continues, so a filter can change which class the result
// comes from.
TEST_F(ScriptingAPI, MethodSearchFlagsFilterAndLimitTheSearch)
{
    MonoClass* derived = FixtureClass("MethodFilterDerived");
    ASSERT_NE(nullptr, derived);
    struct Case
    {
        const char* name;
        // The value -1 accepts any number of parameters; 0 or more must match exactly.
        int parameterCount;
        int flags;
        const char* declaringClass; // null: nothing found
        int foundParameters;
    };
    // For example, "Update" with -1 finds the derived class's static method with one parameter.
    // With the instance-only flag that method is passed over and the base's Update without
    // parameters is found. Asking for instance and static together matches nothing, because no
    // method is both.
    const Case cases[] = {
        {"Update", 0, 0, "MethodFilterBase", 0},
        {"Update", 0, kManagedMethodNoBaseClasses, nullptr, 0},
        {"Update", -1, 0, "MethodFilterDerived", 1},
        {"Update", -1, kManagedMethodInstanceOnly, "MethodFilterBase", 0},
        {"Update", -1, kManagedMethodStaticOnly, "MethodFilterDerived", 1},
        {"Update", -1, kManagedMethodWithoutParameters, "MethodFilterBase", 0},
        {"Update", -1, kManagedMethodInstanceOnly | kManagedMethodStaticOnly, nullptr, 0},
        {"Tick", -1, kManagedMethodStaticOnly | kManagedMethodNoBaseClasses, "MethodFilterDerived", 1},
        {"Tick", -1, kManagedMethodInstanceOnly, "MethodFilterDerived", 0},
        {"Helper", 1, kManagedMethodNoBaseClasses, nullptr, 0},
        {"Helper", 1, 0, "MethodFilterBase", 1},
        {"Pick", -1, 0, "MethodFilterDerived", 1},
        {"Missing", -1, 0, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " count " + std::to_string(c.parameterCount) + " flags " + std::to_string(c.flags));
        MonoMethod* method = FindManagedMethodInClass(derived, c.name, c.parameterCount, c.flags);
        if (c.declaringClass == nullptr)
        {
            EXPECT_EQ(nullptr, method);
            continue;
        }
        ASSERT_NE(nullptr, method);
        // The name alone would not show which Update was found, so the declaring class is compared
        // here and the parameter count below.
        EXPECT_STREQ(c.declaringClass, GetManagedClassName(GetManagedMethodClass(method)));
        EXPECT_EQ(c.foundParameters, GetManagedMethodParameterCount(method));
    }
    EXPECT_EQ(nullptr, FindManagedMethodInClass(derived, nullptr, -1, 0));
    // The search by name gives the same method as the flagged search with no flags set, base
    // classes included.
    EXPECT_EQ(FindManagedMethodInClass(derived, "Update", 0, 0), FindManagedMethodByName(derived, "Update", 0));
}

TEST_F(ScriptingAPI, NestedClassNamesAndIdentifiersNameEachEnclosingClassOnce)
{
    MonoClass* inner = FindManagedClass("KavriTestFixtures.dll", "KavriTest", "NestOuter/NestMiddle/NestInner");
    ASSERT_NE(nullptr, inner);
    EngineString name;
    GetNestedClassName(inner, name);
    EXPECT_STREQ("NestOuter/NestMiddle/NestInner", name.c_str());
    // The identifier is assembly, namespace and nested path joined by colons, with the assembly
    // named without its ".dll". The next check feeds it back through FindClassByIdentifier, so
    // both directions have to keep the same format.
    EXPECT_STREQ("KavriTestFixtures:KavriTest:NestOuter/NestMiddle/NestInner", GetClassIdentifier(inner).c_str());
    EXPECT_EQ(inner, FindClassByIdentifier(GetClassIdentifier(inner)));
    MonoClass* outer = FindManagedClass("KavriTestFixtures.dll", "KavriTest", "NestOuter");
    // Reuses the string that still holds the three-part path. The result "NestOuter" shows that
    // the old content is replaced, not extended.
    GetNestedClassName(outer, name);
    EXPECT_STREQ("NestOuter", name.c_str());
    // A segment that is not found makes the whole lookup fail; the enclosing class found so far is
    // not returned in its place.
    EXPECT_EQ(nullptr, FindManagedClass("KavriTestFixtures.dll", "KavriTest", "NestOuter/Missing"));
    // A trailing '/' ends the walk at the class before it; an empty segment inside matches nothing.
    EXPECT_EQ(outer, FindManagedClass("KavriTestFixtures.dll", "KavriTest", "NestOuter/"));
    EXPECT_EQ(inner, FindManagedClass("KavriTestFixtures.dll", "KavriTest", "NestOuter/NestMiddle/NestInner/"));
    EXPECT_EQ(nullptr, FindManagedClass("KavriTestFixtures.dll", "KavriTest", "NestOuter//NestMiddle"));
}

TEST_F(ScriptingAPI, ClassLookupsFollowTheAssemblyNameRules)
{
    ScriptingImageTable table;
    ASSERT_TRUE(GetScriptingImageTable(table));
    // The core library without being listed.
    EXPECT_NE(nullptr, FindClassInAssemblyImages(table, EngineString("String"), EngineString("System"), EngineString("mscorlib.dll")));
    // A class of a module assembly named with the engine assembly; not with a game assembly.
    EXPECT_NE(nullptr, FindClassInAssemblyImages(table, EngineString("MonoBehaviour"), EngineString("KavriEngine"), EngineString("KavriEngine.dll")));
    EXPECT_EQ(nullptr, FindClassInAssemblyImages(table, EngineString("MonoBehaviour"), EngineString("KavriEngine"), EngineString("KavriTestFixtures.dll")));
    // An unlisted but loaded assembly: the lower-case extension is dropped, capitals are kept.
    GetFixtureImageTable().names[48] = EngineString("Other.dll");
    // Fetched again so that the lookups below work on the renamed entry. The fixtures are now
    // listed as "Other.dll", so "KavriTestFixtures.dll" can no longer be matched through the list.
    ASSERT_TRUE(GetScriptingImageTable(table));
    EXPECT_NE(nullptr, FindClassInAssemblyImages(table, EngineString("NestOuter"), EngineString("KavriTest"), EngineString("KavriTestFixtures.dll")));
    EXPECT_EQ(nullptr, FindClassInAssemblyImages(table, EngineString("NestOuter"), EngineString("KavriTest"), EngineString("KavriTestFixtures.DLL")));
    // Without the manager nothing is found.
    SetScriptingImageTableProvider(nullptr);
    // With the provider gone, a class that was found by this name in other tests gives null, and
    // so does the engine image. Neither call fails or logs an error that the test would have to
    // expect.
    EXPECT_EQ(nullptr, FindManagedClass("KavriTestFixtures.dll", "KavriTest", "NestOuter"));
    EXPECT_EQ(nullptr, GetEngineAssemblyImage());
}

// The last argument is the quiet switch. The same missing class is asked for twice: the quiet
// request leaves the log empty, the other adds exactly one entry, and a class that exists adds
// none either way.
TEST_F(ScriptingAPI, EngineClassMissReportsUnlessQuiet)
{
    ScriptingImageTable table;
    ASSERT_TRUE(GetScriptingImageTable(table));
    LogTestCapture capture;
    EXPECT_NE(nullptr, GetEngineClassInImages(table, EngineString("KavriEngine"), EngineString("Object"), false));
    EXPECT_EQ(nullptr, GetEngineClassInImages(table, EngineString("KavriEngine"), EngineString("NoSuchClass"), true));
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_EQ(nullptr, GetEngineClassInImages(table, EngineString("KavriEngine"), EngineString("NoSuchClass"), false));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Mono Class NoSuchClass couldn't be found! This might lead to random crashes later on!\n", capture.listened[0].text);
}

// --- The core class table, three ways ---

namespace
{
// Counts every captured entry whatever its mode, so any other log output during a table build also
// breaks the expected numbers.
int CountErrors(const LogTestCapture& capture)
{
    return int(capture.listened.size());
}
}

TEST_F(ScriptingAPI, CoreClassTableFromTheFullCoreModuleReportsNothing)
{
    // Has to exist before the build, because the reports are written while the table is being
    // filled.
    LogTestCapture capture;
    BuildCoreScriptingClasses();
    // Prints the first report on failure, and checks for an empty list first because the message
    // is evaluated only when something was logged unexpectedly but must still be valid for none.
    EXPECT_EQ(0, CountErrors(capture)) << (capture.listened.empty() ? "" : capture.listened[0].text);
    const CoreScriptingClasses& table = GetCoreScriptingClasses();
    EXPECT_NE(nullptr, table.applicationCallLogCallback);
    EXPECT_NE(nullptr, table.object);
    EXPECT_NE(nullptr, table.monoBehaviour);
    EXPECT_NE(nullptr, table.managedStreamHelpersManagedStreamRead);
    EXPECT_NE(nullptr, table.stackTraceUtilityExtractStringFromExceptionInternal);
    EXPECT_NE(nullptr, table.yieldInstruction);
    // Quiet entries the core module does not have stay null without a word.
    EXPECT_EQ(nullptr, table.underscoreAndroidJNIHelper);
    EXPECT_EQ(nullptr, table.androidJNIHelper);
    EXPECT_STREQ("CallLogCallback", GetManagedMethodName(table.applicationCallLogCallback));
    // Asked again: the same table, no lookups.
    EXPECT_EQ(&table, &GetCoreScriptingClasses());
}

// Uses a core module that lacks a single method. That entry must stay null and be reported once,
// while the entries around it are still filled.
TEST_F(ScriptingAPI, CoreClassTableWithoutOneLoggedMethodReportsExactlyThatOne)
{
    MonoAssembly* variant = g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(), KAVRI_MANAGED_CORE_MODULE_WITHOUT_LOG_CALLBACK);
    ASSERT_NE(nullptr, variant);
    // Replaces the table that SetUp installed, so the build below takes its classes from the
    // variant.
    InstallImageTable(g_MonoFunctions.mono_assembly_get_image(variant));
    LogTestCapture capture;
    BuildCoreScriptingClasses();
    const char* const kMessage = "Unable to find method CallLogCallback in [KavriEngine.CoreModule.dll]KavriEngine.Application\n";
    ASSERT_EQ(1, CountErrors(capture));
    EXPECT_EQ(kMessage, capture.listened[0].text);
    // The reload's release and rebuild report it once more: once per build.
    capture.listened.clear();
    // The runners also clear and fill the common class table they are given.
    CommonManagedClasses common;
    // Filled with a nonzero pattern first, so the comparison with a zeroed struct proves that the
    // unload runner cleared it.
    std::memset(&common, 0xAB, sizeof(common));
    RunBeforeAssemblyUnloadCallbacks(common);
    EXPECT_FALSE(HasCoreScriptingClasses());
    const CommonManagedClasses empty{};
    EXPECT_EQ(0, std::memcmp(&empty, &common, sizeof(common)));
    // Both tables are filled again here: the common one passed in, and the core one whose missing
    // method is logged a second time. The capture was emptied before, so the count is 1 and not 2.
    RunAfterAssemblyLoadCallbacks(common);
    EXPECT_NE(nullptr, common.objectClass);
    EXPECT_NE(nullptr, common.stringClass);
    EXPECT_NE(nullptr, common.enumeratorMoveNext);
    ASSERT_EQ(1, CountErrors(capture));
    EXPECT_EQ(kMessage, capture.listened[0].text);
    const CoreScriptingClasses& table = GetCoreScriptingClasses();
    EXPECT_EQ(nullptr, table.applicationCallLogCallback);
    // Belongs to the same class as the missing method, which shows that one failed lookup does not
    // end the filling of the table.
    EXPECT_NE(nullptr, table.applicationCallLowMemory);
}

// With a null core module image every lookup fails. The number of reports then equals the number
// of entries that are logged rather than quiet, so adding or removing such an entry changes the
// 96.
TEST_F(ScriptingAPI, CoreClassTableWithoutTheCoreModuleReportsEveryLoggedEntry)
{
    InstallImageTable(nullptr);
    LogTestCapture capture;
    BuildCoreScriptingClasses();
    EXPECT_EQ(96, CountErrors(capture));
    const CoreScriptingClasses& table = GetCoreScriptingClasses();
    // Walks the struct as a plain array of pointers. This holds as long as it consists of exactly
    // kCoreScriptingClassCount pointer-sized members and nothing else.
    const void* const* slots = reinterpret_cast<const void* const*>(&table);
    for (int i = 0; i < kCoreScriptingClassCount; ++i)
        EXPECT_EQ(nullptr, slots[i]) << i;
    ASSERT_FALSE(capture.listened.empty());
    // Reports come in table order: a missing type first, then a method. The method entry is
    // reported as a missing method even though its class is missing as well.
    EXPECT_EQ("Unable to find type [KavriEngine.CoreModule.dll]KavriEngine.AnimationCurve\n", capture.listened[0].text);
    EXPECT_EQ("Unable to find method CallLogCallback in [KavriEngine.CoreModule.dll]KavriEngine.Application\n", capture.listened[1].text);
    // Back to the real core module for what follows.
    InstallImageTable(MonoTestRuntime::Get().GetCoreModuleImage());
    // TearDown does not touch the core class table, so without this rebuild the table full of
    // nulls would be left for the tests that follow.
    BuildCoreScriptingClasses();
}

// --- Exceptions raised from internal calls ---

namespace
{
// Stands for a lock that a binding holds while it finds an error; case 5 below takes it and a test
// then checks that it is free.
std::mutex g_BindingLock;

// The native side of a fixture method; the number selects one way to raise. Cases without a break
// rely on the raise not returning. Mono leaves the native frames without running C++ destructors,
// so nothing that needs a destructor may be alive at the moment of a raise.
void RaiseFromNative(int which)
{
    switch (which)
    {
        case 0:
            RaiseArgumentException("Index %d out of range", 7);
        case 1:
            // Returns normally for a pointer that is not null, which is why this case needs its
            // break.
            RaiseNullReferenceIfNull(nullptr);
            break;
        case 2:
            RaiseNullObjectException(nullptr);
        case 3:
            RaiseKavriException("engine %s", "failure");
        case 4:
        {
            // Too long for the message buffer: cut to its size less one.
            char text[6001];
            // A plain array, which needs no destructor when the raise leaves this frame. The text
            // has 6000 characters and a terminator.
            memset(text, 'm', 6000);
            text[6000] = '\0';
            RaiseInvalidOperationException("%s", text);
        }
        case 5:
        {
            // The binding rule: create, let the lock's scope close, raise last.
            MonoException* exception;
            {
                std::lock_guard<std::mutex> lock(g_BindingLock);
                exception = CreateInvalidOperationException("held %s", "the lock");
            }
            // By now the guard's scope has closed and the mutex is free. Raising inside that scope
            // would skip the guard's destructor and leave the mutex locked.
            RaiseManagedException(exception);
        }
        case 6:
            RaiseSecurityException("no %s", "access");
        case 7:
            RaiseIndexOutOfRangeException("%d", 12);
        case 8:
            RaiseManagedExceptionFormat("System.IO", "IOException", "disk %d", 2);
        default:
            break;
    }
}

int TableFirst() { return 11; }
int TableSecond() { return 22; }

// The null ends the list of names. The function array has no such end mark and is matched by
// index, so both must list their entries in the same order.
const char* const kTableNames[] = {"KavriTest.ExceptionFixture::TableFirst", "KavriTest.ExceptionFixture::TableSecond", nullptr};
const void* const kTableFunctions[] = {reinterpret_cast<const void*>(&TableFirst), reinterpret_cast<const void*>(&TableSecond)};

void RegisterFixtureInternalCalls()
{
    // Registration lasts beyond a single test, so it is done once per process. Each test that
    // needs the calls still asks for it, because it may be the first or the only one to run.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterInternalCall("KavriTest.ExceptionFixture::RaiseFromNative", reinterpret_cast<const void*>(&RaiseFromNative));
    RegisterInternalCallTable(kTableNames, kTableFunctions);
}

// Runs the managed method that calls RaiseFromNative and catches what comes out, then returns its
// text.
std::string CatchFromNative(int which)
{
    // The runtime's invoke takes value arguments by address, so the array holds a pointer to the
    // integer and not the integer itself.
    void* arguments[] = {&which};
    std::string failure;
    MonoObject* result = MonoTestRuntime::Get().Invoke(MonoTestRuntime::Get().FindFixtureMethod("ExceptionFixture", "CatchFromNative", 1), nullptr, arguments, &failure);
    // Nothing may escape the managed catch. An expectation is used because a fatal assertion
    // cannot be placed in a function that returns a value.
    EXPECT_EQ("", failure);
    return MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(result));
}

int UnboxInt(MonoObject* object)
{
    // A missing result becomes -1, so the caller's comparison fails instead of reading through
    // null.
    return object != nullptr ? *static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(object)) : -1;
}
}

TEST_F(ScriptingAPI, RaisedExceptionsReachTheCatchingScriptWithTheirTypeAndMessage)
{
    RegisterFixtureInternalCalls();
    struct Case
    {
        int which;
        const char* expected;
    };
    // Number 4 is left out because its long message has a test of its own. Number 9 reaches the
    // default branch, raises nothing and shows that an ordinary return passes through the same
    // path.
    const Case cases[] = {
        {0, "System.ArgumentException: Index 7 out of range"},
        {1, "System.NullReferenceException: (null)"},
        {2, "System.NullReferenceException: "},
        {3, "KavriEngine.KavriException: engine failure"},
        {5, "System.InvalidOperationException: held the lock"},
        {6, "System.Security.SecurityException: no access"},
        {7, "System.IndexOutOfRangeException: 12"},
        {8, "System.IO.IOException: disk 2"},
        {9, "no exception"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CatchFromNative(c.which)) << c.which;
}

TEST_F(ScriptingAPI, RaiseFromABindingThatHeldALockInAnInnerScopeLeavesItFree)
{
    RegisterFixtureInternalCalls();
    EXPECT_EQ("System.InvalidOperationException: held the lock", CatchFromNative(5));
    // Succeeds because the guard ended before the exception was raised. The mutex is given back at
    // once, so case 5 can lock it again in another test.
    ASSERT_TRUE(g_BindingLock.try_lock());
    g_BindingLock.unlock();
}

TEST_F(ScriptingAPI, LongExceptionMessagesAreCutToTheBuffer)
{
    RegisterFixtureInternalCalls();
    int which = 4;
    void* arguments[] = {&which};
    std::string failure;
    MonoObject* length = MonoTestRuntime::Get().Invoke(MonoTestRuntime::Get().FindFixtureMethod("ExceptionFixture", "MessageLength", 1), nullptr, arguments, &failure);
    EXPECT_EQ("", failure);
    // One place of the buffer goes to the terminator, so the 6000 characters are cut to the buffer
    // size less one.
    EXPECT_EQ(int(kManagedFormatBufferSize) - 1, UnboxInt(length));
}

// The two functions return different numbers, so a pair registered under the wrong name would show
// as 11 and 22 exchanged.
TEST_F(ScriptingAPI, GroupTableRegistersEveryPairInOrder)
{
    RegisterFixtureInternalCalls();
    std::string failure;
    EXPECT_EQ(11, UnboxInt(MonoTestRuntime::Get().Invoke(MonoTestRuntime::Get().FindFixtureMethod("ExceptionFixture", "TableFirst", 0), nullptr, nullptr, &failure)));
    EXPECT_EQ(22, UnboxInt(MonoTestRuntime::Get().Invoke(MonoTestRuntime::Get().FindFixtureMethod("ExceptionFixture", "TableSecond", 0), nullptr, nullptr, &failure)));
    EXPECT_EQ("", failure);
}

TEST_F(ScriptingAPI, ExceptionInfoCarriesMessageTraceFileAndLine)
{
    // An earlier test may have left a table built from another core module; this builds it from
    // the images of this test.
    BuildCoreScriptingClasses();
    RegisterFixtureInternalCalls();
    // Only created, never raised, so it can be inspected here without leaving the native frame.
    MonoException* exception = CreateArgumentException("bad %s", "value");
    ASSERT_NE(nullptr, exception);
    ManagedExceptionInfo info;
    ExtractManagedExceptionInfo(reinterpret_cast<MonoObject*>(exception), info);
    // The text is the managed extraction's own.
    EXPECT_EQ(std::string("ArgumentException: bad value"), info.message.c_str());
    EXPECT_EQ(0, info.errorNumber);
    // Never thrown: no trace, so no file and no line.
    EXPECT_TRUE(info.rawStackTrace.empty());
    // The value -1 stands for an unknown line.
    EXPECT_EQ(-1, info.line);
}

TEST_F(ScriptingAPI, CollectManagedGarbageRunsAManagedCollection)
{
    MonoCallCounter collections("mono_gc_collect");
    CollectManagedGarbage(GetGCMaxGeneration());
    // One request must lead to exactly one call of the runtime's collector.
    EXPECT_EQ(1, collections.GetCount());
    EXPECT_GT(GetGCHeapSize(), 0);
}

namespace
{
// Reads the field straight from the object's memory. The offset counts from the start of the
// object, header included. The class must have a 32-bit field named "value".
int FirstIntField(MonoObject* object, MonoClass* klass)
{
    int32_t value;
    memcpy(&value, reinterpret_cast<const char*>(object) + GetManagedFieldOffset(FindManagedField(klass, "value")), sizeof(value));
    return value;
}
}

TEST_F(ScriptingAPI, DefaultConstructorRunsOnlyTheParameterlessOne)
{
    struct Case
    {
        const char* className;
        int valueAfter;
        bool throws;
    };
    // CtorOnlyWithParameter has no constructor that can run without arguments, so its field stays
    // 0 and no exception is stored. CtorFixture's constructor sets 42.
    const Case cases[] = {
        {"CtorFixture", 42, false},
        {"CtorOnlyWithParameter", 0, false},
        {"CtorThrows", 0, true},
    };
    for (const Case& c : cases)
    {
        MonoClass* klass = FixtureClass(c.className);
        ASSERT_NE(nullptr, klass) << c.className;
        MonoObject* object = NewManagedObject(klass);
        ASSERT_NE(nullptr, object) << c.className;
        MonoObject* exception = object; // a stale value the call must overwrite
        InvokeDefaultConstructor(object, &exception);
        // The slot is written in both outcomes: the exception when the constructor throws, null
        // when it does not.
        EXPECT_EQ(c.throws, exception != nullptr) << c.className;
        if (!c.throws)
        {
            EXPECT_EQ(c.valueAfter, FirstIntField(object, klass)) << c.className;
        }
    }
    // The logging form reports the thrown exception and raises nothing.
    LogTestCapture capture;
    RunDefaultConstructor(NewManagedObject(FixtureClass("CtorThrows")));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("constructor refused"));
    // A null object is accepted and nothing is run.
    RunDefaultConstructor(nullptr);
}

TEST_F(ScriptingAPI, SystemTypesAndParameterTypesMapBackToTheirClasses)
{
    MonoClass* triple = FixtureClass("ValueTriple");
    MonoClass* holder = FixtureClass("FieldAttributeFixture");
    ASSERT_NE(nullptr, triple);
    ASSERT_NE(nullptr, holder);
    MonoObject* type = GetSystemTypeOfClass(triple);
    ASSERT_NE(nullptr, type);
    EXPECT_EQ(triple, GetClassOfSystemType(type));
    EXPECT_EQ(12, GetValueTypeSizeOfSystemType(type));
    EXPECT_EQ(nullptr, GetSystemTypeOfClass(nullptr));
    EXPECT_EQ(nullptr, GetClassOfSystemType(nullptr));
    // The class keeps this address after the test has ended, so it must point to something static
    // and not to a local.
    static int marker;
    g_MonoFunctions.mono_class_set_userdata(triple, &marker);
    EXPECT_EQ(&marker, GetUserDataOfSystemType(type));

    MonoMethod* mix = FindManagedMethodByName(holder, "Mix", 3);
    ASSERT_NE(nullptr, mix);
    const std::pair<int, MonoClass*> parameters[] = {{0, g_MonoFunctions.mono_get_int32_class()},
        {1, g_MonoFunctions.mono_get_string_class()}, {2, triple}};
    for (const auto& [index, expected] : parameters)
        EXPECT_EQ(expected, GetManagedClassFromType(GetManagedMethodParameterType(mix, index))) << "parameter " << index;
    // Index 3 is one past the last of the three parameters. It gives null, as a negative index
    // does.
    EXPECT_EQ(nullptr, GetManagedMethodParameterType(mix, 3));
    EXPECT_EQ(nullptr, GetManagedMethodParameterType(mix, -1));
}

TEST_F(ScriptingAPI, FieldAttributesAndTheEnumMessageNameTheDeclaringClass)
{
    MonoClass* holder = FixtureClass("FieldAttributeFixture");
    MonoClass* obsolete = FindManagedClassInImage(GetCorlibImage(), "System", "ObsoleteAttribute");
    ASSERT_NE(nullptr, holder);
    ASSERT_NE(nullptr, obsolete);
    EXPECT_TRUE(ManagedFieldHasAttribute(holder, FindManagedField(holder, "marked"), obsolete));
    EXPECT_FALSE(ManagedFieldHasAttribute(holder, FindManagedField(holder, "plain"), obsolete));
    EXPECT_EQ(holder, GetManagedFieldParentClass(FindManagedField(holder, "plain")));
    // The formatter does not ask whether the field is an enum: it takes the type, the field name
    // and the declaring class from the field it is given.
    EXPECT_STREQ("Unsupported enum type 'System.Int32' used for field 'plain' in class 'FieldAttributeFixture'",
        FormatUnsupportedEnumTypeMessage(FindManagedField(holder, "plain")).c_str());
}

TEST_F(ScriptingAPI, MultiDimensionalArraysAndBoxesComeFromTheCurrentDomain)
{
    MonoClass* intClass = g_MonoFunctions.mono_get_int32_class();
    // The arguments are element class, element size in bytes, then the dimensions: 3 by 4 here,
    // and 2 by 3 by 5 for the cube.
    MonoArray* flat = NewManagedArray2D(intClass, 4, 3, 4);
    MonoArray* cube = NewManagedArray3D(intClass, 4, 2, 3, 5);
    ASSERT_NE(nullptr, flat);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(2, g_MonoFunctions.mono_class_get_rank(GetManagedObjectClass(reinterpret_cast<MonoObject*>(flat))));
    EXPECT_EQ(3, g_MonoFunctions.mono_class_get_rank(GetManagedObjectClass(reinterpret_cast<MonoObject*>(cube))));
    int32_t nine = 9;
    MonoObject* boxed = BoxManagedValue(intClass, &nine);
    EXPECT_EQ(9, GetBoxedInt32(boxed));

    // One-dimensional arrays come from the runtime and are addressed by layout arithmetic.
    void* list = NewManagedArray(reinterpret_cast<ScriptingClass*>(intClass), 4, 5);
    ASSERT_NE(nullptr, list);
    uint32_t length;
    memcpy(&length, static_cast<const char*>(list) + kManagedArrayLengthOffset, sizeof(length));
    EXPECT_EQ(5u, length);
    // Compares the layout arithmetic with the runtime's own address of element 3, which lies 3 * 4
    // = 12 bytes into the data. The two calls take index and element size in opposite order.
    EXPECT_EQ(g_MonoFunctions.mono_array_addr_with_size(static_cast<MonoArray*>(list), 4, 3), GetManagedArrayElementAddress(list, 3, 4));
}
