// The runtime adapter against the real runtime, started as the player starts the legacy
// runtime from a data folder: the functions the adapter adds to the runtime's exports, its
// collection entry point and current thread, the assembly path and the liveness registry, on small
// fixture classes.
#include "KavriBuildPaths.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("Mono", "libmono.so", "v2.0.50727", true)

namespace
{
    const MonoFunctionTable& Mono()
    {
        return MonoTestRuntime::Get().Table();
    }

    // What the runtime printed through the adapter since the last call (the harness captures it).
    std::string TakeOutput()
    {
        return MonoTestRuntime::Get().TakeRuntimeOutput();
    }

    // The check does not stop the test, since a fatal assertion cannot be used in a function that
    // returns a value. On failure the caller gets null and has to cope with it.
    MonoClass* FixtureClass(const char* name)
    {
        MonoClass* klass = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Adapter", name);
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }

    // A null class is passed over instead of being handed to the runtime, so a failed class lookup
    // leads to a second failure message and a null method rather than a crash.
    MonoMethod* Method(MonoClass* klass, const char* name, int parameters)
    {
        MonoMethod* method = klass != nullptr ? Mono().mono_class_get_method_from_name(klass, name, parameters) : nullptr;
        EXPECT_NE(method, nullptr) << name;
        return method;
    }

    // Calls a static fixture method, picked by its name and the number of arguments. The runtime's
    // invoke convention holds for the arguments: a value type is passed as the address of the
    // value, a reference type as the object pointer itself. An exception in managed code arrives
    // as text in failure and fails the test.
    MonoObject* Invoke(const char* className, const char* methodName, std::vector<void*> arguments)
    {
        std::string failure;
        MonoObject* result = MonoTestRuntime::Get().Invoke(Method(FixtureClass(className), methodName, int(arguments.size())), nullptr,
            arguments.empty() ? nullptr : arguments.data(), &failure);
        EXPECT_EQ(failure, "") << className << "." << methodName;
        return result;
    }

    // The managed method has to return a 32-bit integer, which comes back boxed. A null result
    // gives -1, so callers can tell it from the counts and the zero they expect. The cast hands
    // the vector on without copying it.
    int InvokeInt(const char* className, const char* methodName, std::vector<void*> arguments)
    {
        MonoObject* boxed = Invoke(className, methodName, static_cast<std::vector<void*>&&>(arguments));
        return boxed != nullptr ? *static_cast<int32_t*>(Mono().mono_object_unbox(boxed)) : -1;
    }

    bool InvokeBool(const char* className, const char* methodName, std::vector<void*> arguments)
    {
        MonoObject* boxed = Invoke(className, methodName, static_cast<std::vector<void*>&&>(arguments));
        // A managed bool takes one byte, so it is read as uint8_t and not as a wider type. A null
        // result reads as false, but Invoke has already reported the failure behind it.
        return boxed != nullptr && *static_cast<uint8_t*>(Mono().mono_object_unbox(boxed)) != 0;
    }

    // A constructed generic class such as a box of int cannot be looked up by name, so the tests
    // reach it through the return type in the signature of a fixture method.
    MonoClass* ReturnClass(MonoMethod* method)
    {
        return Mono().mono_class_from_mono_type(Mono().mono_signature_get_return_type(Mono().mono_method_signature(method)));
    }

    std::string ClassName(MonoClass* klass)
    {
        return std::string(Mono().mono_class_get_namespace(klass)) + "." + Mono().mono_class_get_name(klass);
    }
}

// Neither library is started here: the test opens each file, binds the table and closes the file
// again without calling through it. For this reason it does not ask for a running runtime as the
// other tests do.
TEST(AdapterRuntime, EveryNameOfTheListResolvesFromBothRuntimeFolders)
{
    const std::string& data = MonoTestRuntime::Get().GetDataFolder();
    for (const std::string& path : {data + "/Mono/x86/libmono.so", data + "/MonoBleedingEdge/x86/libmonobdwgc-2.0.so"})
    {
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        MonoFunctionTable table;
        std::vector<std::string> missing;
        const int count = BindMonoFunctionTable(table, library,
            [](const char* name, void* found) { static_cast<std::vector<std::string>*>(found)->push_back(name); }, &missing);
        // Only the first missing name is printed. The empty case is handled apart because the
        // message is built from front(), which needs at least one element.
        EXPECT_EQ(count, 0) << path << ": " << (missing.empty() ? std::string() : missing.front());
        EXPECT_TRUE(missing.empty());
        dlclose(library);
    }
}

TEST(AdapterRuntime, LegacyRuntimeVersionRunsTheDefaultProfile)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    EXPECT_STREQ(Mono().mono_image_get_name(Mono().mono_get_corlib()), "mscorlib");
    EXPECT_NE(MonoTestRuntime::Get().GetFixturesImage(), nullptr);
}

TEST(AdapterRuntime, FallbackNoticeOfTheLegacyVersionIsDroppedAndOtherOutputPasses)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // The runtime's own print function, as its start-up calls it for a version it lacks.
    void* library = dlopen(MonoTestRuntime::Get().GetLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD returns a handle only if the library is already in the process, so a null here
    // means the path is not the one the runtime was started from. The handle still counts as a
    // reference, which the dlclose at the end gives back.
    ASSERT_NE(library, nullptr);
    auto print = reinterpret_cast<void (*)(const char*, ...)>(dlsym(library, "monoeg_g_print"));
    ASSERT_NE(print, nullptr);
    // Output of earlier tests is thrown away first, since the comparisons below are for exact
    // text.
    TakeOutput();
    print("WARNING: The requested runtime version \"%s\" is unavailable.\n", "v2.0.50727");
    print("Using default runtime: %s\n", "v4.0.30319");
    EXPECT_EQ(TakeOutput(), "");
    // The same line that was dropped a moment ago now passes, because no warning about v2.0.50727
    // came before it. The warning about another version passes too, so the filter acts on that one
    // pair of lines and not on each line by itself.
    print("Using default runtime: %s\n", "v4.0.30319");
    print("WARNING: The requested runtime version \"%s\" is unavailable.\n", "v1.1.4322");
    EXPECT_EQ(TakeOutput(), "Using default runtime: v4.0.30319\nWARNING: The requested runtime version \"v1.1.4322\" is unavailable.\n");
    dlclose(library);
}

TEST(AdapterRuntime, ClassFlagsAndGenericFactsOfFixtureClasses)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    MonoClass* boxOfInt = ReturnClass(Method(FixtureClass("Methods"), "MakeBox", 0));
    MonoClass* innerOfInt = ReturnClass(Method(FixtureClass("Methods"), "MakeInner", 0));
    // Metadata names a generic class with a backquote and the number of its type parameters, so
    // the class with one parameter is found as "Box`1".
    MonoClass* box = Mono().mono_class_from_name(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Adapter", "Box`1");
    ASSERT_NE(box, nullptr);
    MonoClass* inner = nullptr;
    // The iterator has to start as null; the runtime stores its position in it and returns null
    // after the last nested class.
    void* iterator = nullptr;
    while (MonoClass* nested = Mono().mono_class_get_nested_types(box, &iterator))
    {
        if (strcmp(Mono().mono_class_get_name(nested), "Inner") == 0)
            inner = nested;
    }
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(boxOfInt, nullptr);
    ASSERT_NE(innerOfInt, nullptr);
    MonoClass* intArray = Mono().mono_array_class_get(Mono().mono_get_int32_class(), 1);

    struct Case
    {
        const char* label;
        MonoClass* klass;
        // Generic here means the open definition and inflated a construction with actual types, so
        // no row has both set. The interface row expects abstract as well, because metadata marks
        // interfaces as abstract, and the nested class counts as generic because it carries the
        // type parameter of the class around it.
        bool isInterface, isAbstract, isGeneric, isInflated;
    };
    const Case cases[] = {
        {"interface", FixtureClass("IShape"), true, true, false, false},
        {"abstract class", FixtureClass("AbstractShape"), false, true, false, false},
        {"sealed class", FixtureClass("Square"), false, false, false, false},
        {"generic definition", box, false, false, true, false},
        {"class nested in a generic class", inner, false, false, true, false},
        {"constructed generic class", boxOfInt, false, false, false, true},
        {"nested class of a constructed generic class", innerOfInt, false, false, false, true},
        {"array", intArray, false, false, false, false},
        {"corlib generic definition", Mono().mono_class_from_name(Mono().mono_get_corlib(), "System.Collections.Generic", "List`1"), false, false, true, false},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.klass, nullptr) << c.label;
        EXPECT_EQ(Mono().mono_kavri_class_is_interface(c.klass) != 0, c.isInterface) << c.label;
        EXPECT_EQ(Mono().mono_kavri_class_is_abstract(c.klass) != 0, c.isAbstract) << c.label;
        // Asked twice: the second answer comes from the cache and must agree.
        for (int pass = 0; pass < 2; ++pass)
        {
            EXPECT_EQ(Mono().mono_class_is_generic(c.klass) != 0, c.isGeneric) << c.label;
            EXPECT_EQ(Mono().mono_class_is_inflated(c.klass) != 0, c.isInflated) << c.label;
        }
    }
}

TEST(AdapterRuntime, GenericMethodFactsAndReflectionMethods)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    MonoClass* methods = FixtureClass("Methods");
    MonoMethod* echo = Method(methods, "Echo", 1);
    MonoMethod* plain = Method(methods, "Plain", 1);
    // This method has no type parameters of its own. It counts as inflated because its class is a
    // box of int.
    MonoMethod* getOfInt = Method(ReturnClass(Method(methods, "MakeBox", 0)), "Get", 0);
    MonoObject* echoOfIntInfo = Invoke("Reflection", "EchoOfInt", {});
    MonoObject* plainInfo = Invoke("Reflection", "PlainMethod", {});
    ASSERT_NE(echoOfIntInfo, nullptr);
    MonoMethod* echoOfInt = Mono().kavri_mono_reflection_method_get_method(reinterpret_cast<MonoReflectionMethod*>(echoOfIntInfo));
    ASSERT_NE(echoOfInt, nullptr);
    EXPECT_EQ(Mono().kavri_mono_reflection_method_get_method(reinterpret_cast<MonoReflectionMethod*>(plainInfo)), plain);
    // A method turned into its reflection object and back must give the same pointer, so that code
    // can compare methods by address.
    EXPECT_EQ(Mono().kavri_mono_reflection_method_get_method(
        Mono().mono_method_get_object(MonoTestRuntime::Get().GetDomain(), echo, nullptr)), echo);

    struct Case
    {
        const char* label;
        MonoMethod* method;
        bool isGeneric, isInflated;
    };
    const Case cases[] = {
        {"generic method definition", echo, true, false},
        {"plain method", plain, false, false},
        {"method of a constructed class", getOfInt, false, true},
        {"constructed generic method", echoOfInt, false, true},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.method, nullptr) << c.label;
        EXPECT_EQ(Mono().kavri_mono_method_is_generic(c.method) != 0, c.isGeneric) << c.label;
        EXPECT_EQ(Mono().kavri_mono_method_is_inflated(c.method) != 0, c.isInflated) << c.label;
    }
}

TEST(AdapterRuntime, BlittableLayouts)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // Blittable means that the managed memory can be handed to native code as it is. Bool and char
    // fail although they hold no references, because their marshalled form may differ from their
    // managed one, and one such field makes the whole struct fail. Square and string fail as
    // classes.
    const struct
    {
        MonoClass* klass;
        bool blittable;
    } cases[] = {
        {FixtureClass("Numbers"), true},
        {FixtureClass("NestedNumbers"), true},
        {FixtureClass("Colour"), true},
        {FixtureClass("WithBool"), false},
        {FixtureClass("WithChar"), false},
        {FixtureClass("WithReference"), false},
        {FixtureClass("Square"), false},
        {Mono().mono_get_int32_class(), true},
        {Mono().mono_get_double_class(), true},
        {Mono().mono_get_boolean_class(), false},
        {Mono().mono_get_string_class(), false},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(c.klass, nullptr);
        EXPECT_EQ(Mono().mono_class_is_blittable(c.klass) != 0, c.blittable) << ClassName(c.klass);
        // The question is put again so that a remembered answer is compared with the first one.
        EXPECT_EQ(Mono().mono_class_is_blittable(c.klass) != 0, c.blittable) << ClassName(c.klass) << " (cached)";
    }
}

TEST(AdapterRuntime, MultiDimensionalArraysHaveTheirRankAndLengths)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    MonoClass* intClass = Mono().mono_get_int32_class();
    MonoArray* flat = Mono().mono_kavri_array_new_2d(MonoTestRuntime::Get().GetDomain(), intClass, 3, 4);
    MonoArray* cube = Mono().mono_kavri_array_new_3d(MonoTestRuntime::Get().GetDomain(), Mono().mono_get_single_class(), 2, 3, 5);
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(cube, nullptr);
    MonoClass* flatClass = Mono().mono_object_get_class(reinterpret_cast<MonoObject*>(flat));
    EXPECT_EQ(Mono().mono_class_get_rank(flatClass), 2);
    EXPECT_EQ(Mono().mono_class_get_element_class(flatClass), intClass);
    EXPECT_EQ(Mono().mono_class_get_rank(Mono().mono_object_get_class(reinterpret_cast<MonoObject*>(cube))), 3);
    // The expected number is the rank times 10000 plus the number of elements: 3 by 4 gives 20012,
    // and 2 by 3 by 5 gives 30030. A wrong rank and a wrong length can thus be told apart.
    EXPECT_EQ(InvokeInt("Reflection", "Shape", {flat}), 2 * 10000 + 12);
    EXPECT_EQ(InvokeInt("Reflection", "Shape", {cube}), 3 * 10000 + 30);
    // A dimension of 0 is allowed and keeps the rank: 0 times 7 elements leaves just the 20000 of
    // a two-dimensional array.
    MonoArray* empty = Mono().mono_kavri_array_new_2d(MonoTestRuntime::Get().GetDomain(), intClass, 0, 7);
    EXPECT_EQ(InvokeInt("Reflection", "Shape", {empty}), 2 * 10000);
}

TEST(AdapterRuntime, ClassUserDataIsASideTableOverManyClasses)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // Every class of the corlib and the fixtures gets its own value; none leaks into another.
    std::vector<MonoClass*> classes;
    for (MonoImage* image : {Mono().mono_get_corlib(), MonoTestRuntime::Get().GetFixturesImage()})
    {
        const int rows = Mono().mono_image_get_table_rows(image, 2); // type definitions
        for (int row = 1; row <= rows; ++row)
        {
            // A type definition token is the table number 2 in the top byte with the row below it,
            // and rows count from 1: row 5 is 0x02000005. Rows for which the runtime gives no
            // class are left out.
            if (MonoClass* klass = Mono().mono_kavri_class_get(image, 0x02000000u | uint32_t(row)))
                classes.push_back(klass);
        }
    }
    ASSERT_GT(classes.size(), 1000u);
    // The last class is kept out of the marking, so that it can show that a class without a value
    // reads as null even when all the others have one.
    MonoClass* untouched = classes.back();
    classes.pop_back();
    static char marks[1];
    for (size_t i = 0; i < classes.size(); ++i)
        Mono().mono_class_set_userdata(classes[i], marks + i);
    for (size_t i = 0; i < classes.size(); ++i)
        ASSERT_EQ(Mono().mono_class_get_userdata(classes[i]), static_cast<void*>(marks + i)) << ClassName(classes[i]);
    EXPECT_EQ(Mono().mono_class_get_userdata(untouched), nullptr);
    // Storing null must clear the value, so the class then answers like one that was never marked.
    Mono().mono_class_set_userdata(classes.front(), nullptr);
    EXPECT_EQ(Mono().mono_class_get_userdata(classes.front()), nullptr);
    // There is no offset into the class to read user data from.
    EXPECT_LT(Mono().mono_class_get_userdata_offset(), 0);
}

TEST(AdapterRuntime, LoaderErrorIsATypeLoadException)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // Nothing in this test makes a load fail beforehand, so the function has to produce an
    // exception object even without a recorded error.
    MonoException* exception = Mono().mono_kavri_loader_get_last_error_and_error_prepare_exception();
    ASSERT_NE(exception, nullptr);
    MonoClass* klass = Mono().mono_object_get_class(reinterpret_cast<MonoObject*>(exception));
    EXPECT_EQ(ClassName(klass), "System.TypeLoadException");
}

TEST(AdapterRuntime, EmptyStringAndTextRelease)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    MonoString* empty = Mono().mono_kavri_string_empty_wrapper();
    ASSERT_NE(empty, nullptr);
    // The second call must return the same object, not merely another string of length 0.
    EXPECT_EQ(Mono().mono_kavri_string_empty_wrapper(), empty);
    char* text = Mono().mono_string_to_utf8(empty);
    EXPECT_STREQ(text, "");
    // The text was allocated by the runtime, so it has to go back through the runtime's own free
    // function and not through the C library's free.
    Mono().mono_kavri_g_free(text);
}

TEST(AdapterRuntime, ParsedAssemblyNameFindsTheLoadedAssembly)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // The runtime writes the parsed name into memory that the caller provides, so the buffer must
    // be aligned and large enough for the whole record. It starts zeroed.
    alignas(16) unsigned char record[256] = {};
    MonoAssemblyName* name = reinterpret_cast<MonoAssemblyName*>(record);
    ASSERT_NE(Mono().mono_assembly_name_parse("KavriTestFixtures", name), 0);
    MonoAssembly* loaded = Mono().mono_assembly_loaded(name);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Mono().mono_assembly_get_image(loaded), MonoTestRuntime::Get().GetFixturesImage());
    // The whole record came across: the version, which lies after the key token, reads back.
    alignas(16) unsigned char versioned[256] = {};
    ASSERT_NE(Mono().mono_assembly_name_parse("Probe, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null",
        reinterpret_cast<MonoAssemblyName*>(versioned)), 0);
    char* text = Mono().mono_stringify_assembly_name(reinterpret_cast<MonoAssemblyName*>(versioned));
    ASSERT_NE(text, nullptr);
    EXPECT_NE(strstr(text, "Probe, Version=1.2.3.4"), nullptr) << text;
    Mono().mono_kavri_g_free(text);
    alignas(16) unsigned char other[256] = {};
    // Parsing looks at the text alone and succeeds for a name that belongs to no assembly. It is
    // the lookup after it that must come back with null.
    ASSERT_NE(Mono().mono_assembly_name_parse("NoSuchAssemblyAnywhere", reinterpret_cast<MonoAssemblyName*>(other)), 0);
    EXPECT_EQ(Mono().mono_assembly_loaded(reinterpret_cast<MonoAssemblyName*>(other)), nullptr);
}

TEST(AdapterRuntime, HandlesKnowTheirDomain)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    MonoObject* object = Mono().mono_object_new(MonoTestRuntime::Get().GetDomain(), FixtureClass("Plain"));
    const uint32_t handle = Mono().mono_gchandle_new(object, 0);
    EXPECT_NE(Mono().mono_gchandle_is_in_domain(handle, MonoTestRuntime::Get().GetDomain()), 0);
    // The address of this buffer cannot be that of the running domain, so the handle must be
    // reported as not belonging to it.
    static char otherDomain[16];
    EXPECT_EQ(Mono().mono_gchandle_is_in_domain(handle, reinterpret_cast<MonoDomain*>(otherDomain)), 0);
    Mono().mono_gchandle_free(handle);
}

// The program's first collection through the adapter, asked from a thread the runtime does not
// know: the adapter finds the managed collector on that thread, which the runtime allows only once
// the thread is attached (it aborted the program there). The collection tests below find it
// already found, so this one comes first. The thread leaves the runtime as it came.
TEST(AdapterRuntime, FirstCollectionMayComeFromAThreadTheRuntimeDoesNotKnow)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "qemu-i386 can leave a thread on another's thread-local storage after a signal, and the runtime then hangs";
    KAVRI_REQUIRE_MONO_RUNTIME();
    const int before = InvokeInt("Reflection", "Collections", {});
    // The variable starts with its own address, a value that is not null. Finding null at the end
    // therefore proves that the worker did store its answer, and that the collection left the
    // thread without a domain.
    MonoDomain* domainAfter = reinterpret_cast<MonoDomain*>(&domainAfter);
    std::thread worker([&domainAfter] {
        Mono().mono_gc_collect(0);
        domainAfter = Mono().mono_domain_get();
    });
    // The join comes before the variable is read, so it needs no lock although the worker wrote
    // it.
    worker.join();
    // At least one more collection is required, not exactly one, because the runtime may also
    // collect on its own between the two counts.
    EXPECT_GE(InvokeInt("Reflection", "Collections", {}), before + 1);
    EXPECT_EQ(domainAfter, nullptr);
}

TEST(AdapterRuntime, CollectionFromCDoesNotAbort)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    const int before = InvokeInt("Reflection", "Collections", {});
    // Three requests follow, for generation 0, for the highest generation and for -1, so the
    // counter has to rise by at least 3. If the last one were ignored, the final check would
    // normally see only 2.
    Mono().mono_gc_collect(0);
    Mono().mono_gc_collect(Mono().mono_gc_max_generation());
    // Out of range asks for everything rather than throwing in managed code.
    Mono().mono_gc_collect(-1);
    EXPECT_GE(InvokeInt("Reflection", "Collections", {}), before + 3);
}

TEST(AdapterRuntime, CollectionFromAThreadTheRuntimeDoesNotKnow)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "qemu-i386 can leave a thread on another's thread-local storage after a signal, and the runtime then hangs";
    KAVRI_REQUIRE_MONO_RUNTIME();
    const int before = InvokeInt("Reflection", "Collections", {});
    // The worker neither attaches itself nor detaches, so whatever the collection needs on this
    // thread has to be arranged inside the call.
    std::thread worker([] { Mono().mono_gc_collect(0); });
    worker.join();
    EXPECT_GE(InvokeInt("Reflection", "Collections", {}), before + 1);
}

namespace
{
    // Both counters are raised on the finaliser thread and read on the main thread, so they are
    // atomic. Relaxed order is enough, since no other data is published through them.
    std::atomic<int> s_FinalizedReleases{0};
    std::atomic<int> s_FinalizedBadValues{0};

    // Runs as an internal call during finalisation, away from the main thread. It therefore only
    // counts, including values that arrive as null, and leaves the judgement to the end of the
    // test.
    void ReleaseFinalizedValue(void* value)
    {
        if (value == nullptr)
            s_FinalizedBadValues.fetch_add(1, std::memory_order_relaxed);
        s_FinalizedReleases.fetch_add(1, std::memory_order_relaxed);
    }
}

// The finaliser thread runs internal calls while the main thread keeps calling the runtime from
// C, as a frame does: none of those calls may meet a runtime lock the finaliser thread holds
// in the state where the runtime refuses to wait.
TEST(AdapterRuntime, MainThreadCallsSurviveFinalizerChurn)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "the Boehm runtime hangs under qemu-i386 once its finaliser thread runs beside the main thread";
    KAVRI_REQUIRE_MONO_RUNTIME();
    // Registered before Churn first runs, because the runtime must be able to find the native
    // function when a finaliser calls it. The name has the form namespace, class, two colons,
    // method.
    Mono().mono_add_internal_call("KavriTest.Adapter.FinalizedValue::Release", reinterpret_cast<const void*>(&ReleaseFinalizedValue));
    MonoClass* finalized = FixtureClass("FinalizedValue");
    MonoMethod* churn = Method(finalized, "Churn", 1);
    ASSERT_NE(churn, nullptr);
    MonoDomain* domain = MonoTestRuntime::Get().GetDomain();
    MonoImage* fixtures = MonoTestRuntime::Get().GetFixturesImage();
    // Churn is given 2000 in each round, which makes 600000 over the whole test, so that
    // finalisers have work while the main thread goes on calling.
    for (int round = 0; round < 300; ++round)
    {
        int count = 2000;
        void* arguments[1] = {&count};
        // The runtime stores a thrown managed exception here instead of passing it through the
        // native frames, so the variable is reset in each round and checked right after the call.
        MonoObject* exception = nullptr;
        Mono().mono_runtime_invoke(churn, nullptr, arguments, &exception);
        ASSERT_EQ(exception, nullptr);
        for (int call = 0; call < 20; ++call)
        {
            // One pass takes the calls an ordinary frame makes: allocation, handles, strings,
            // lookups by name and questions about the thread. Lookups are compared with the
            // pointers found before the loop, which must not change.
            MonoObject* object = Mono().mono_object_new(domain, finalized);
            const uint32_t strong = Mono().mono_gchandle_new(object, 0);
            const uint32_t weak = Mono().mono_gchandle_new_weakref(object, 0);
            EXPECT_EQ(Mono().mono_gchandle_get_target(strong), object);
            // Both handles are freed in the pass that made them. Otherwise the 6000 passes of the
            // test would leave their objects reachable through the strong handles, and these would
            // not be finalised.
            Mono().mono_gchandle_free(weak);
            Mono().mono_gchandle_free(strong);
            Mono().mono_string_new_len(domain, "churn", 5);
            EXPECT_EQ(Mono().mono_class_from_name(fixtures, "KavriTest.Adapter", "FinalizedValue"), finalized);
            EXPECT_EQ(Mono().mono_class_get_method_from_name(finalized, "Churn", 1), churn);
            Mono().mono_gc_get_used_size();
            Mono().mono_thread_current();
            Mono().mono_domain_get();
        }
        // The call that meets the domain's lock most often while finalisers run.
        for (int call = 0; call < 20000; ++call)
            ASSERT_NE(Mono().mono_thread_current(), nullptr);
        // Rounds 0, 10 and so on up to 290 ask for a collection, 30 in all, so new finalisers are
        // queued throughout the test and not only at its end.
        if (round % 10 == 0)
            Mono().mono_gc_collect(0);
    }
    Mono().mono_gc_collect(Mono().mono_gc_max_generation());
    // Finalisers run on their own thread at a time of their choosing, so no exact number can be
    // expected here, only that some have run.
    EXPECT_GT(s_FinalizedReleases.load(), 0);
    EXPECT_EQ(s_FinalizedBadValues.load(), 0);
}

TEST(AdapterRuntime, CurrentThreadOfAThreadTheRuntimeDoesNotKnowIsNull)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "qemu-i386 can leave a thread on another's thread-local storage after a signal, and the runtime then hangs";
    KAVRI_REQUIRE_MONO_RUNTIME();
    // Starts as a value that is not null, so that the null expected below can only come from the
    // worker's call.
    MonoThread* unknown = reinterpret_cast<MonoThread*>(1);
    std::thread worker([&unknown] { unknown = Mono().mono_thread_current(); });
    worker.join();
    EXPECT_EQ(unknown, nullptr);
    MonoThread* attached = nullptr;
    std::thread attaching([&attached] {
        // Once attached, the thread must see itself as the current one. It detaches before it
        // ends, and afterwards the pointer is only compared with null and not followed.
        MonoThread* thread = Mono().mono_thread_attach(MonoTestRuntime::Get().GetDomain());
        attached = Mono().mono_thread_current();
        EXPECT_EQ(attached, thread);
        Mono().mono_thread_detach(thread);
    });
    attaching.join();
    EXPECT_NE(attached, nullptr);
    EXPECT_NE(Mono().mono_thread_current(), nullptr);
}

namespace
{
    // The runtime's profiler interface, which the engine's table leaves out: the class-loading
    // event runs on the loading thread with the runtime's loader lock held.
    using ClassLoadingCallback = void (*)(void* profiler, MonoClass* klass);
    using CreateProfilerFunction = void* (*)(void* profiler);
    using SetClassLoadingFunction = void (*)(void* handle, ClassLoadingCallback callback);

    // These three values are the handshake between the main thread and the loading thread: the
    // main thread names the class to hold, the callback reports that it sits inside the event, and
    // the main thread answers that its call is about to start.
    std::atomic<const char*> s_HeldClassName{nullptr};
    std::atomic<bool> s_LoaderLockHeld{false};
    std::atomic<bool> s_MainThreadCalling{false};

    // Holds the loading thread inside the event of the held class's three-dimensional array class
    // while the main thread makes its call, and some time after, so that the call meets the lock
    // held.
    void HoldLoaderLock(void*, MonoClass* klass)
    {
        // A null name switches the holding off, so class loads outside a running case pass through
        // the callback at once.
        const char* wanted = s_HeldClassName.load();
        const char* name = Mono().mono_class_get_name(klass);
        const size_t length = wanted != nullptr ? strlen(wanted) : 0;
        // With "Held0" wanted, the name "Held0[,,]" matches: the first five characters agree and
        // the rest is "[,,]". The class itself and its one-dimensional array "Held0[]" do not
        // match and are let through.
        if (wanted == nullptr || name == nullptr || strncmp(name, wanted, length) != 0 || strcmp(name + length, "[,,]") != 0)
            return;
        s_LoaderLockHeld.store(true);
        // Waiting here keeps the lock held until the main thread has announced its call. The
        // further tenth of a second gives that thread time to get from the announcement into the
        // runtime, where it should find the lock taken.
        while (!s_MainThreadCalling.load())
            usleep(1000);
        usleep(100000);
    }
}

// The main thread asks about classes the runtime has still to set up while another thread holds
// the runtime's loader lock (making an array class), as the finaliser thread does when it compiles a
// finaliser: each call waits for the lock instead of ending the process ("Cannot transition
// thread ... from STATE_BLOCKING with DO_BLOCKING").
TEST(AdapterRuntime, MainThreadCallsWaitForTheLoaderLockAnotherThreadHolds)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "the Boehm runtime hangs under qemu-i386 with several registered threads";
    KAVRI_REQUIRE_MONO_RUNTIME();
    // These functions are not in the engine's table, so they are looked up in the global scope of
    // the process. That finds them only if the runtime's symbols are globally visible, hence the
    // two assertions.
    auto createProfiler = reinterpret_cast<CreateProfilerFunction>(dlsym(RTLD_DEFAULT, "mono_profiler_create"));
    auto setClassLoading = reinterpret_cast<SetClassLoadingFunction>(dlsym(RTLD_DEFAULT, "mono_profiler_set_class_loading_callback"));
    ASSERT_NE(createProfiler, nullptr);
    ASSERT_NE(setClassLoading, nullptr);
    // Static, so that the address given to the profiler stays valid after the test has returned.
    static int s_ProfilerTag = 0;
    void* profiler = createProfiler(&s_ProfilerTag);
    setClassLoading(profiler, HoldLoaderLock);
    MonoImage* fixtures = MonoTestRuntime::Get().GetFixturesImage();
    MonoDomain* domain = MonoTestRuntime::Get().GetDomain();
    // Finds the class by name before the lock is taken, so that only the question put to it
    // afterwards has to wait.
    auto waited = [fixtures](const char* name) {
        MonoClass* klass = Mono().mono_class_from_name(fixtures, "KavriTest.Adapter.LoaderLock", name);
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    };
    // Each case has a class to hold and a class to ask about of its own. A class that an earlier
    // case had already set up could answer without needing the lock, and the case would prove
    // nothing.
    struct Case
    {
        const char* held;
        const char* waited;
        bool (*call)(MonoClass* klass);
    };
    const Case cases[] = {
        {"Held0", "Waited0", [](MonoClass* klass) { return Mono().mono_class_instance_size(klass) >= 12; }},
        {"Held1", "Waited1", [](MonoClass* klass) {
             void* iterator = nullptr;
             int count = 0;
             while (Mono().mono_class_get_methods(klass, &iterator) != nullptr)
                 ++count;
             return count >= 2; // Count and the constructor
         }},
        {"Held2", "Waited2", [](MonoClass* klass) {
             void* iterator = nullptr;
             MonoProperty* property = Mono().mono_class_get_properties(klass, &iterator);
             return property != nullptr;
         }},
        {"Held3", "Waited3", [](MonoClass* klass) {
             // The class is expected to list IWaitedShape first; the comparison by name also shows
             // that the answer is complete after the wait and not just some pointer.
             void* iterator = nullptr;
             MonoClass* shape = Mono().mono_class_get_interfaces(klass, &iterator);
             return shape != nullptr && strcmp(Mono().mono_class_get_name(shape), "IWaitedShape") == 0;
         }},
        {"Held4", "Waited4", [](MonoClass* klass) {
             void* iterator = nullptr;
             MonoClass* nested = Mono().mono_class_get_nested_types(klass, &iterator);
             return nested != nullptr && strcmp(Mono().mono_class_get_name(nested), "Nested") == 0;
         }},
        {"Held5", "Waited5", [](MonoClass* klass) {
             MonoClass* array = Mono().mono_array_class_get(klass, 1);
             return array != nullptr && Mono().mono_array_element_size(array) == 8;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.waited);
        MonoClass* klass = waited(c.waited);
        ASSERT_NE(klass, nullptr);
        // Both flags are cleared and the name is set before the thread starts. Done later, the
        // clearing could wipe out a signal already given, and the loading could go past before its
        // name was known.
        s_LoaderLockHeld.store(false);
        s_MainThreadCalling.store(false);
        s_HeldClassName.store(c.held);
        std::thread loader([fixtures, domain, &c] {
            // The thread has to be attached before it may use the runtime, and it detaches before
            // it ends.
            MonoThread* thread = Mono().mono_thread_attach(domain);
            // Earlier tests may have loaded the class itself; its three-dimensional array class is
            // made here first.
            MonoClass* held = Mono().mono_class_from_name(fixtures, "KavriTest.Adapter.LoaderLock", c.held);
            EXPECT_NE(held, nullptr);
            if (held != nullptr)
                EXPECT_NE(Mono().mono_array_class_get(held, 3), nullptr);
            Mono().mono_thread_detach(thread);
        });
        // Waits for at most 10000 steps of one millisecond, about ten seconds, so a loading event
        // that never comes fails the test instead of hanging it.
        for (int wait = 0; wait < 10000 && !s_LoaderLockHeld.load(); ++wait)
            usleep(1000);
        const bool held = s_LoaderLockHeld.load();
        EXPECT_TRUE(held) << "the loading thread never reported the class loading";
        // Set even when the event was not seen in time. Should the loading thread enter the
        // callback late, it finds the flag set and goes on, so the join below can return.
        s_MainThreadCalling.store(true);
        if (held)
            EXPECT_TRUE(c.call(klass));
        loader.join();
        // Cleared only after the join, when the callback no longer needs the name.
        s_HeldClassName.store(nullptr);
    }
    // The profiler itself stays registered; only its callback is taken away, so class loading in
    // later tests no longer goes through HoldLoaderLock.
    setClassLoading(profiler, nullptr);
}

TEST(AdapterRuntime, AssemblyFoldersAreRejoinedAndAFolderWithAColonIsRefused)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char scratch[] = "/tmp/kavri-adapter-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::string left = std::string(scratch) + "/left";
    const std::string right = std::string(scratch) + "/right";
    ASSERT_EQ(mkdir(left.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(right.c_str(), 0755), 0);
    // Both probe assemblies are written to the right folder and the left one stays empty. Each
    // half of the test has its own probe, so the answer about the second does not rest on an
    // earlier attempt to load the first.
    for (const char* probe : {"SplitProbe", "JoinProbe"})
    {
        MonoString* folder = Mono().mono_string_new_wrapper(right.c_str());
        MonoString* name = Mono().mono_string_new_wrapper(probe);
        Invoke("AssemblyPath", "WriteProbe", {folder, name});
    }
    TakeOutput();

    // Split at its ':', this one folder would name the two real folders.
    std::string colonPath = left + ":" + right;
    // The list format ends each folder with a zero and the whole list with an empty entry, hence
    // two zeros after the single folder.
    colonPath.push_back('\0');
    colonPath.push_back('\0');
    Mono().mono_set_assemblies_path_null_separated(colonPath.data());
    const std::string refusal = TakeOutput();
    EXPECT_NE(refusal.find(left + ":" + right), std::string::npos) << refusal;
    // SplitProbe lies in the right folder, so it could be loaded only if the path had been cut at
    // the colon after all.
    EXPECT_FALSE(InvokeBool("AssemblyPath", "CanLoad", {Mono().mono_string_new_wrapper("SplitProbe")}));

    // Two folders: the second is searched too.
    std::string twoFolders = left;
    twoFolders.push_back('\0');
    twoFolders += right;
    twoFolders.push_back('\0');
    twoFolders.push_back('\0');
    Mono().mono_set_assemblies_path_null_separated(twoFolders.data());
    // JoinProbe is not in the left folder, so loading it proves that the search went on to the
    // second entry of the list.
    EXPECT_TRUE(InvokeBool("AssemblyPath", "CanLoad", {Mono().mono_string_new_wrapper("JoinProbe")}));
    EXPECT_EQ(TakeOutput().find("not searched"), std::string::npos);

    // The files go first, because rmdir removes only empty folders; the scratch folder comes last
    // for the same reason.
    for (const std::string& file : {right + "/SplitProbe.dll", right + "/JoinProbe.dll"})
        unlink(file.c_str());
    rmdir(left.c_str());
    rmdir(right.c_str());
    rmdir(scratch);
}

TEST(AdapterRuntime, PluginLibrariesAreFoundThroughTheEngine)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // The callback knows a single name and answers null for any other. The managed call can return
    // 0 only if that name led to a library, as InvokeInt gives -1 when no result comes back.
    Mono().mono_set_find_plugin_callback([](const char* name) -> const char* {
        return strcmp(name, "kavri_test_plugin_name") == 0 ? KAVRI_TEST_PLUGIN_ENTRY : nullptr;
    });
    EXPECT_EQ(InvokeInt("Plugins", "CallPlugin", {}), 0);
}

namespace
{
    struct LivenessReports
    {
        std::vector<MonoObject*> objects;
        int calls = 0;
        int largestBatch = 0;
    };

    // May be called several times for one calculation, so each batch is appended to the list. The
    // size of the largest batch is kept to be compared with the limit given at the start.
    void CollectReports(MonoObject** objects, int count, void* userData)
    {
        LivenessReports* reports = static_cast<LivenessReports*>(userData);
        ++reports->calls;
        reports->largestBatch = count > reports->largestBatch ? count : reports->largestBatch;
        reports->objects.insert(reports->objects.end(), objects, objects + count);
    }

    // Global because the two callbacks that count here are passed without a user pointer, and a
    // lambda with a capture would not convert to a function pointer.
    int g_WorldStops = 0;
    int g_WorldStarts = 0;
}

TEST(AdapterRuntime, LivenessReportsEveryReachableEngineObjectOnce)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // The filter is the base class of the tracked fixtures, so that objects of other engine
    // classes are reported as well. Its name is checked to be sure that the parent is the intended
    // class.
    MonoClass* engineObject = Mono().mono_class_get_parent(FixtureClass("Tracked"));
    ASSERT_NE(engineObject, nullptr);
    ASSERT_EQ(ClassName(engineObject), "KavriEngine.Object");
    // The earlier tests' finalisers run first, so that no collection below (the allocations' own
    // or the calculation's stop) meets the finaliser thread queued on the collector's lock.
    Invoke("Liveness", "Settle", {});
    // Of 1000 objects one in 10 is kept, which gives the 100 that Make has to return.
    int count = 1000;
    int every = 10;
    const int kept = InvokeInt("Liveness", "Make", {&count, &every});
    ASSERT_EQ(kept, 100);
    Invoke("Liveness", "Collect", {});

    LivenessReports reports;
    // The 64 is the largest batch allowed, checked further down. The two lambdas are called when
    // the world is stopped and started again.
    KavriMonoLivenessState* state = Mono().mono_kavri_liveness_calculation_begin(engineObject, 64, CollectReports, &reports,
        [] { ++g_WorldStops; }, [] { ++g_WorldStarts; });
    ASSERT_NE(state, nullptr);
    Mono().mono_kavri_liveness_calculation_from_statics(state);
    // Reached from a static only: reported by now, before any root is handed over.
    const std::set<MonoObject*> fromStatics(reports.objects.begin(), reports.objects.end());
    std::vector<MonoObject*> held;
    for (int i = 0; i < kept; ++i)
    {
        MonoObject* object = Invoke("Liveness", "Held", {&i});
        ASSERT_NE(object, nullptr);
        held.push_back(object);
        // Already reported: asking from it as a root adds nothing.
        Mono().mono_kavri_liveness_calculation_from_root(object, state);
    }
    Mono().mono_kavri_liveness_calculation_end(state);

    const std::set<MonoObject*> reported(reports.objects.begin(), reports.objects.end());
    // A set drops duplicates, so equal sizes mean that no object was reported twice.
    EXPECT_EQ(reported.size(), reports.objects.size()) << "an object was reported twice";
    EXPECT_LE(reports.largestBatch, 64);
    // Compared after the calculation has ended, when each stop must have been followed by a start;
    // otherwise managed threads would remain halted.
    EXPECT_EQ(g_WorldStops, g_WorldStarts);
    for (MonoObject* object : held)
        EXPECT_EQ(fromStatics.count(object), 1u);
    // The first set was taken before any root was passed in. As it is contained in the second,
    // equal sizes show that the 100 roots added nothing.
    EXPECT_EQ(reported.size(), fromStatics.size()) << "a root reached from a static was reported again";
    MonoClass* plain = FixtureClass("Plain");
    for (MonoObject* object : reports.objects)
    {
        MonoClass* klass = Mono().mono_object_get_class(object);
        EXPECT_NE(klass, plain);
        // The last argument, 0, leaves interfaces out of the test, so only real descent from the
        // engine's base class counts.
        EXPECT_NE(Mono().mono_class_is_subclass_of(klass, engineObject, 0), 0) << ClassName(klass);
    }
}

TEST(AdapterRuntime, LivenessOfANarrowerFilterAndOfAnUnseenRoot)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    int count = 50;
    int every = 1;
    ASSERT_EQ(InvokeInt("Liveness", "Make", {&count, &every}), 50);
    MonoClass* tracked = FixtureClass("Tracked");
    LivenessReports reports;
    KavriMonoLivenessState* state = Mono().mono_kavri_liveness_calculation_begin(tracked, 0, CollectReports, &reports, nullptr, nullptr);
    ASSERT_NE(state, nullptr);
    // The reports are there right after the start, without a walk from the statics. More than 50
    // are allowed, since objects of this class from the previous test may still be alive.
    EXPECT_GE(reports.objects.size(), 50u);

    // An object outside every tracked family, handed over as a root of the filter's family, is
    // reported; one of another class is not.
    MonoClass* plain = FixtureClass("Plain");
    LivenessReports plainReports;
    KavriMonoLivenessState* plainState = Mono().mono_kavri_liveness_calculation_begin(plain, 0, CollectReports, &plainReports, nullptr, nullptr);
    MonoObject* loose = Mono().mono_object_new(MonoTestRuntime::Get().GetDomain(), plain);
    // Counted after the start of the calculation, so objects reported by the start itself do not
    // disturb the comparison below.
    const size_t before = plainReports.objects.size();
    Mono().mono_kavri_liveness_calculation_from_root(loose, plainState);
    Mono().mono_kavri_liveness_calculation_from_root(loose, plainState);
    Mono().mono_kavri_liveness_calculation_from_root(Mono().mono_object_new(MonoTestRuntime::Get().GetDomain(), tracked), plainState);
    // Three roots were handed over: the loose object twice and a tracked one. The repetition and
    // the object of the wrong class add nothing, which leaves exactly one more report.
    EXPECT_EQ(plainReports.objects.size(), before + 1);
    Mono().mono_kavri_liveness_calculation_end(plainState);
    Mono().mono_kavri_liveness_calculation_end(state);

    // From now on the new family is registered as it is allocated.
    LivenessReports later;
    KavriMonoLivenessState* laterState = Mono().mono_kavri_liveness_calculation_begin(plain, 0, CollectReports, &later, nullptr, nullptr);
    const std::set<MonoObject*> reported(later.objects.begin(), later.objects.end());
    // No root is handed over in this calculation, so the loose object can appear only because it
    // was registered earlier.
    EXPECT_EQ(reported.count(loose), 1u);
    Mono().mono_kavri_liveness_calculation_end(laterState);
    Invoke("Liveness", "Release", {});
}
