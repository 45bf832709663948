// The runtime library the player loads: Debian's runtime (the non-moving Boehm build) plus the
// functions of the engine's interface that it lacks, defined over what it exports. Some exports
// of the runtime are overridden: mono_gc_collect, mono_thread_current and the calls of
// GCUnsafeCalls.h (see below); the build checks that no other is.
//
// Every declaration of the engine's list is repeated here over the runtime's own headers, so a
// signature in the list that disagrees with the runtime does not compile.
#define KavriMonoImageOpenStatus MonoImageOpenStatus
#define KavriMonoCustomAttrInfo MonoCustomAttrInfo
#define KavriMonoError MonoError
#define KavriMonoDebugFormat MonoDebugFormat
#define KAVRI_MONO_RUNTIME_TYPES 1

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-debug.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/profiler.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/threads.h>
#include <mono/metadata/tokentype.h>
#include <mono/utils/mono-dl-fallback.h>
#include <mono/utils/mono-logger.h>

#include "Runtime/Mono/Adapter/GCUnsafeCalls.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <dlfcn.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#define KAVRI_ADAPTER_DECLARE(ret, name, params, args) extern "C" ret name params;
KAVRI_MONO_FUNCTIONS(KAVRI_ADAPTER_DECLARE)
#undef KAVRI_ADAPTER_DECLARE

#define KAVRI_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
    // Every runtime-side note the adapter prints goes through the engine's print function once
    // one is installed, else to standard error.
    std::atomic<KavriMonoVprintfFunc> s_Vprintf{nullptr};

    int CallVprintf(KavriMonoVprintfFunc function, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int written = function(format, args);
        va_end(args);
        return written;
    }

    void Report(const char* format, const char* text)
    {
        if (KavriMonoVprintfFunc function = s_Vprintf.load(std::memory_order_acquire))
            CallVprintf(function, format, text);
        else
            fprintf(stderr, format, text);
    }

    // ------------------------------------------------------------------------------------------
    // Per-class facts the runtime does not export, asked once and kept. Classes live as long as
    // the runtime, so their addresses are stable keys. The tables are never destroyed: runtime
    // threads may still ask while the process exits.
    struct ClassTables
    {
        std::mutex mutex;
        std::unordered_map<MonoClass*, void*> userData;
        std::unordered_map<MonoClass*, uint8_t> classFacts;
        std::unordered_map<MonoMethod*, uint8_t> methodFacts;
    };
    ClassTables& Tables()
    {
        static ClassTables* tables = new ClassTables();
        return *tables;
    }
    enum : uint8_t { kGenericDefinition = 1, kInflated = 2, kBlittable = 4, kBlittableKnown = 8, kGenericKnown = 16 };

    // A boolean property of a reflection object, read through its virtual getter; false when the
    // property is missing or throws.
    bool ReadBooleanProperty(MonoObject* object, MonoClass* declaringClass, const char* property)
    {
        if (object == nullptr || declaringClass == nullptr)
            return false;
        MonoProperty* found = mono_class_get_property_from_name(declaringClass, property);
        MonoMethod* getter = found != nullptr ? mono_property_get_get_method(found) : nullptr;
        if (getter == nullptr)
            return false;
        MonoMethod* actual = mono_object_get_virtual_method(object, getter);
        MonoObject* exception = nullptr;
        MonoObject* boxed = mono_runtime_invoke(actual != nullptr ? actual : getter, object, nullptr, &exception);
        if (exception != nullptr || boxed == nullptr)
            return false;
        // A boxed System.Boolean holds one byte.
        return *static_cast<uint8_t*>(mono_object_unbox(boxed)) != 0;
    }

    MonoDomain* CurrentDomain()
    {
        MonoDomain* domain = mono_domain_get();
        return domain != nullptr ? domain : mono_get_root_domain();
    }

    // Generic definition and instantiation come from reflection: the runtime keeps them in its
    // private class layout. A class nested in a generic class is itself a generic definition
    // there, which the name alone (with or without a backtick) does not tell.
    uint8_t ClassGenericFacts(MonoClass* klass)
    {
        {
            std::lock_guard<std::mutex> lock(Tables().mutex);
            auto it = Tables().classFacts.find(klass);
            if (it != Tables().classFacts.end() && (it->second & kGenericKnown) != 0)
                return it->second;
        }
        uint8_t facts = kGenericKnown;
        MonoReflectionType* type = mono_type_get_object(CurrentDomain(), mono_class_get_type(klass));
        MonoClass* typeClass = mono_class_from_name(mono_get_corlib(), "System", "Type");
        const bool isGeneric = ReadBooleanProperty(reinterpret_cast<MonoObject*>(type), typeClass, "IsGenericType");
        const bool isDefinition = ReadBooleanProperty(reinterpret_cast<MonoObject*>(type), typeClass, "IsGenericTypeDefinition");
        if (isDefinition)
            facts |= kGenericDefinition;
        else if (isGeneric)
            facts |= kInflated;
        std::lock_guard<std::mutex> lock(Tables().mutex);
        Tables().classFacts[klass] |= facts;
        return Tables().classFacts[klass];
    }

    uint8_t MethodGenericFacts(MonoMethod* method)
    {
        {
            std::lock_guard<std::mutex> lock(Tables().mutex);
            auto it = Tables().methodFacts.find(method);
            if (it != Tables().methodFacts.end())
                return it->second;
        }
        uint8_t facts = 0;
        MonoReflectionMethod* object = mono_method_get_object(CurrentDomain(), method, nullptr);
        MonoClass* baseClass = mono_class_from_name(mono_get_corlib(), "System.Reflection", "MethodBase");
        const bool isGeneric = ReadBooleanProperty(reinterpret_cast<MonoObject*>(object), baseClass, "IsGenericMethod");
        const bool isDefinition = ReadBooleanProperty(reinterpret_cast<MonoObject*>(object), baseClass, "IsGenericMethodDefinition");
        if (isDefinition)
            facts |= kGenericDefinition;
        else if (isGeneric)
            facts |= kInflated;
        // A method of a constructed generic class is an instantiation too.
        MonoClass* owner = mono_method_get_class(method);
        if (owner != nullptr && (ClassGenericFacts(owner) & kInflated) != 0)
            facts |= kInflated;
        std::lock_guard<std::mutex> lock(Tables().mutex);
        Tables().methodFacts[method] = facts;
        return facts;
    }

    bool IsBlittableType(MonoType* type, int depth);

    // The marshalling rule: a value type whose instance fields are all plain numbers, pointers or
    // such value types. Booleans and characters change size when marshalled; references never copy.
    bool IsBlittableClass(MonoClass* klass, int depth)
    {
        if (klass == nullptr || depth > 32 || !mono_class_is_valuetype(klass))
            return false;
        if (mono_class_is_enum(klass))
            return true;
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        {
            if ((mono_field_get_flags(field) & 0x10) != 0) // static
                continue;
            if (!IsBlittableType(mono_field_get_type(field), depth + 1))
                return false;
        }
        return true;
    }

    bool IsBlittableType(MonoType* type, int depth)
    {
        switch (mono_type_get_type(type))
        {
        case MONO_TYPE_I1: case MONO_TYPE_U1: case MONO_TYPE_I2: case MONO_TYPE_U2:
        case MONO_TYPE_I4: case MONO_TYPE_U4: case MONO_TYPE_I8: case MONO_TYPE_U8:
        case MONO_TYPE_R4: case MONO_TYPE_R8: case MONO_TYPE_I: case MONO_TYPE_U:
        case MONO_TYPE_PTR: case MONO_TYPE_FNPTR:
            return true;
        case MONO_TYPE_VALUETYPE: case MONO_TYPE_GENERICINST:
            return IsBlittableClass(mono_class_from_mono_type(type), depth);
        default:
            return false;
        }
    }

    // ------------------------------------------------------------------------------------------
    // Liveness. Boehm's runtime has no heap walk (mono_gc_walk_heap reports nothing), so the
    // adapter keeps a registry of the live instances of the engine's object classes, filled by
    // the allocation events of the runtime's profiler and held through weak handles. The
    // calculation is conservative: it reports every registered instance of the filter class
    // that is still alive, so it never reports less than scripts can reach.
    struct LivenessRegistry
    {
        std::mutex mutex;
        // Roots of the tracked families: "KavriEngine.Object" from the start, and every filter a
        // calculation was asked for.
        std::vector<MonoClass*> roots;
        std::unordered_map<MonoClass*, bool> tracked;
        std::vector<uint32_t> handles;
        size_t compactAt = 4096;
    };
    LivenessRegistry* s_Liveness = nullptr;

    bool IsEngineObjectRoot(MonoClass* klass)
    {
        const char* name = mono_class_get_name(klass);
        const char* nameSpace = mono_class_get_namespace(klass);
        return name != nullptr && nameSpace != nullptr && strcmp(name, "Object") == 0 && strcmp(nameSpace, "KavriEngine") == 0;
    }

    // Called with the registry locked.
    bool IsTrackedClass(LivenessRegistry& registry, MonoClass* klass)
    {
        auto it = registry.tracked.find(klass);
        if (it != registry.tracked.end())
            return it->second;
        bool result = false;
        for (MonoClass* walk = klass; walk != nullptr && !result; walk = mono_class_get_parent(walk))
        {
            if (IsEngineObjectRoot(walk))
                result = true;
            for (MonoClass* root : registry.roots)
                result = result || walk == root;
        }
        registry.tracked[klass] = result;
        return result;
    }

    // Called with the registry locked: drops the handles whose objects are gone.
    void CompactRegistry(LivenessRegistry& registry)
    {
        size_t kept = 0;
        for (uint32_t handle : registry.handles)
        {
            if (mono_gchandle_get_target(handle) != nullptr)
                registry.handles[kept++] = handle;
            else
                mono_gchandle_free(handle);
        }
        registry.handles.resize(kept);
        registry.compactAt = kept * 2 > 4096 ? kept * 2 : 4096;
    }

    // Every allocation asks whether its class is tracked. Classes found untracked are kept in a
    // small direct-mapped cache read without the lock; it is written only under the registry's
    // lock, and emptied there when the tracked families change.
    constexpr size_t kUntrackedCacheSize = 256;
    std::atomic<MonoClass*> s_UntrackedCache[kUntrackedCacheSize];

    std::atomic<MonoClass*>& UntrackedSlot(MonoClass* klass)
    {
        return s_UntrackedCache[(reinterpret_cast<uintptr_t>(klass) >> 4) % kUntrackedCacheSize];
    }

    void OnAllocation(MonoProfiler*, MonoObject* object)
    {
        LivenessRegistry* registry = s_Liveness;
        MonoClass* klass = object != nullptr ? mono_object_get_class(object) : nullptr;
        if (registry == nullptr || klass == nullptr)
            return;
        std::atomic<MonoClass*>& slot = UntrackedSlot(klass);
        if (slot.load(std::memory_order_relaxed) == klass)
            return;
        std::lock_guard<std::mutex> lock(registry->mutex);
        if (!IsTrackedClass(*registry, klass))
        {
            slot.store(klass, std::memory_order_relaxed);
            return;
        }
        registry->handles.push_back(mono_gchandle_new_weakref(object, 0));
        if (registry->handles.size() >= registry->compactAt)
            CompactRegistry(*registry);
    }

    struct AdapterProfiler
    {
        int unused;
    };
    AdapterProfiler s_Profiler;

    // The engine still asks for the legacy runtime by its old version, "v2.0.50727". This runtime
    // has only the 4.5 profile, which the engine's assemblies target, and takes it as its default;
    // the two lines announcing that fallback are expected, not news, and are dropped. All other
    // runtime output goes to the engine's print function once one is installed.
    constexpr char kLegacyVersionWarning[] = "WARNING: The requested runtime version \"v2.0.50727\" is unavailable.";
    constexpr char kDefaultRuntimeLine[] = "Using default runtime: v4.0.30319";
    std::atomic<bool> s_DropDefaultRuntimeLine{false};

    void PrintRuntimeOutput(const char* text, mono_bool isStdout)
    {
        if (text == nullptr)
            return;
        if (strncmp(text, kLegacyVersionWarning, sizeof(kLegacyVersionWarning) - 1) == 0)
        {
            s_DropDefaultRuntimeLine.store(true);
            return;
        }
        if (s_DropDefaultRuntimeLine.exchange(false) && strncmp(text, kDefaultRuntimeLine, sizeof(kDefaultRuntimeLine) - 1) == 0)
            return;
        if (KavriMonoVprintfFunc function = s_Vprintf.load(std::memory_order_acquire))
            CallVprintf(function, "%s", text);
        else
        {
            fputs(text, isStdout ? stdout : stderr);
            fflush(isStdout ? stdout : stderr);
        }
    }

    // Allocation events can only be switched on before the runtime starts, so this runs when the
    // library is loaded.
    __attribute__((constructor)) void InstallAdapter()
    {
        // A second copy loaded into a process whose runtime already runs (the other runtime
        // folder's file) must leave the first copy's hooks alone: it may be unloaded again.
        if (mono_get_root_domain() != nullptr)
            return;
        mono_trace_set_print_handler(PrintRuntimeOutput);
        mono_trace_set_printerr_handler(PrintRuntimeOutput);
        s_Liveness = new LivenessRegistry();
        MonoProfilerHandle handle = mono_profiler_create(reinterpret_cast<MonoProfiler*>(&s_Profiler));
        if (!mono_profiler_enable_allocations())
            Report("%s", "mono: allocation events unavailable; liveness reports only the roots it is given\n");
        mono_profiler_set_gc_allocation_callback(handle, OnAllocation);
    }
}

struct KavriMonoLivenessState
{
    MonoClass* filter;
    KavriMonoLivenessReportFunc report;
    void* userData;
    KavriMonoWorldFunc stopWorld;
    KavriMonoWorldFunc startWorld;
    int batchSize;
    std::unordered_set<MonoObject*> reported;
};

namespace
{
    constexpr int kLivenessBatch = 256;

    bool MatchesFilter(KavriMonoLivenessState& state, MonoObject* object)
    {
        if (object == nullptr)
            return false;
        MonoClass* klass = mono_object_get_class(object);
        return state.filter == nullptr || klass == state.filter || mono_class_is_subclass_of(klass, state.filter, 0);
    }

    // The batch lives on the stack, where the collector scans it, so the reported objects stay
    // alive until the report returns.
    void ReportBatch(KavriMonoLivenessState& state, MonoObject** batch, int count)
    {
        if (count > 0 && state.report != nullptr)
            state.report(batch, count, state.userData);
    }

    void ReportOne(KavriMonoLivenessState& state, MonoObject* object)
    {
        if (!MatchesFilter(state, object) || !state.reported.insert(object).second)
            return;
        MonoObject* batch[1] = {object};
        ReportBatch(state, batch, 1);
    }
}

KAVRI_EXPORT KavriMonoLivenessState* mono_kavri_liveness_calculation_begin(MonoClass* filter, int max_count,
    KavriMonoLivenessReportFunc report, void* user_data, KavriMonoWorldFunc stop_world, KavriMonoWorldFunc start_world)
{
    KavriMonoLivenessState* state = new KavriMonoLivenessState();
    state->filter = filter;
    state->report = report;
    state->userData = user_data;
    state->stopWorld = stop_world;
    state->startWorld = start_world;
    state->batchSize = max_count > 0 && max_count < kLivenessBatch ? max_count : kLivenessBatch;
    if (s_Liveness == nullptr)
        return state;
    // Copy the live instances out under the lock, then report without it: the report callback
    // may allocate managed objects, which takes the lock again.
    std::vector<uint32_t> handles;
    {
        std::lock_guard<std::mutex> lock(s_Liveness->mutex);
        if (filter != nullptr && !IsTrackedClass(*s_Liveness, filter))
        {
            // Instances of this family allocated from now on are registered too.
            s_Liveness->roots.push_back(filter);
            s_Liveness->tracked.clear();
            for (std::atomic<MonoClass*>& untracked : s_UntrackedCache)
                untracked.store(nullptr, std::memory_order_relaxed);
        }
        CompactRegistry(*s_Liveness);
        handles = s_Liveness->handles;
    }
    if (stop_world != nullptr)
        stop_world();
    MonoObject* batch[kLivenessBatch];
    int count = 0;
    for (uint32_t handle : handles)
    {
        MonoObject* object = mono_gchandle_get_target(handle);
        if (!MatchesFilter(*state, object) || !state->reported.insert(object).second)
            continue;
        batch[count++] = object;
        if (count == state->batchSize)
        {
            ReportBatch(*state, batch, count);
            count = 0;
        }
    }
    ReportBatch(*state, batch, count);
    if (start_world != nullptr)
        start_world();
    return state;
}

// Everything alive was reported when the calculation began; a root is reported in case it was
// allocated before its family was tracked.
KAVRI_EXPORT void mono_kavri_liveness_calculation_from_root(MonoObject* root, KavriMonoLivenessState* state)
{
    if (state != nullptr)
        ReportOne(*state, root);
}

// No-op: statics reach only live objects, and every live instance was reported at the beginning.
KAVRI_EXPORT void mono_kavri_liveness_calculation_from_statics(KavriMonoLivenessState* state) {}

KAVRI_EXPORT void mono_kavri_liveness_calculation_end(KavriMonoLivenessState* state)
{
    delete state;
}

// No-op: the calculation never moves or frees objects, so no world needs stopping from outside.
KAVRI_EXPORT void mono_kavri_liveness_stop_gc_world(KavriMonoLivenessState* state) {}
// No-op: nothing was stopped (see mono_kavri_liveness_stop_gc_world).
KAVRI_EXPORT void mono_kavri_liveness_start_gc_world(KavriMonoLivenessState* state) {}
// No-op: every report is made while the calculation runs; nothing is left to deliver at the end.
KAVRI_EXPORT void mono_kavri_liveness_finalize(KavriMonoLivenessState* state) {}
KAVRI_EXPORT void mono_kavri_liveness_free_struct(KavriMonoLivenessState* state)
{
    delete state;
}

// Null: this collector offers no heap walk to take a snapshot from.
KAVRI_EXPORT KavriMonoMemorySnapshot* mono_kavri_capture_memory_snapshot(void)
{
    return nullptr;
}
// No-op: no snapshot is ever captured (see mono_kavri_capture_memory_snapshot).
KAVRI_EXPORT void mono_kavri_free_captured_memory_snapshot(KavriMonoMemorySnapshot* snapshot) {}

// ----------------------------------------------------------------------------------------------
// The collector. Called from C on an embedding thread, the runtime's own mono_gc_collect aborts
// ("Cannot transition thread ... from STATE_BLOCKING with DO_BLOCKING"); managed System.GC.Collect
// enters the collector from a running managed frame, which is the state the collector expects.
KAVRI_EXPORT void mono_gc_collect(int generation)
{
    MonoDomain* root = mono_get_root_domain();
    if (root == nullptr)
        return; // No runtime yet: nothing to collect.
    // A thread the runtime does not know enters it only while attached, the method lookup too
    // (the runtime aborts a lookup there: "Cannot enter GC unsafe region if the thread is not
    // attached").
    MonoThread* attached = mono_domain_get() == nullptr ? mono_thread_attach(root) : nullptr;
    static std::atomic<MonoMethod*> s_Collect{nullptr};
    MonoMethod* collect = s_Collect.load(std::memory_order_acquire);
    if (collect == nullptr)
    {
        MonoClass* gc = mono_class_from_name(mono_get_corlib(), "System", "GC");
        collect = gc != nullptr ? mono_class_get_method_from_name(gc, "Collect", 1) : nullptr;
        if (collect != nullptr)
            s_Collect.store(collect, std::memory_order_release);
    }
    if (collect != nullptr)
    {
        // Out of range asks for every generation, where managed code would throw.
        int wanted = generation < 0 || generation > mono_gc_max_generation() ? mono_gc_max_generation() : generation;
        void* arguments[1] = {&wanted};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(collect, nullptr, arguments, &exception);
    }
    if (attached != nullptr)
        mono_thread_detach(attached);
}

// ----------------------------------------------------------------------------------------------
// The current thread. The runtime leaves a thread it knows in its GC-safe state between embedding
// calls, and each of its embedding functions leaves that state while it runs; its own
// mono_thread_current does not, yet takes the domain's lock. When the finaliser thread holds that
// lock the caller must wait, which the runtime refuses in the GC-safe state: it aborts ("Cannot
// transition thread ... from STATE_BLOCKING with DO_BLOCKING"). So the call runs inside a GC-unsafe
// region, left again before returning (on a thread already running managed code the region changes
// nothing). A thread the runtime does not know gets null, where the runtime would abort.
extern "C" void* mono_threads_enter_gc_unsafe_region(void** stackdata);
extern "C" void mono_threads_exit_gc_unsafe_region(void* cookie, void** stackdata);
extern "C" void* mono_thread_internal_current(void);

extern "C" void* mono_thread_info_current_unchecked(void);

namespace
{
    // A GC-unsafe region for the life of the scope on a thread the runtime knows; nothing on one
    // it does not (the runtime would abort entering a region there, and such a thread has no
    // state to leave). The runtime copies this thread's stack from its own frames up to the
    // scope's stackData when it enters the region, so a scope lives in the frame of the call it
    // covers (a function marked no_sanitize("address"): the address checker's guard zones around
    // stackData would be read as an underflow).
    struct GCUnsafeScope
    {
        void* stackData = nullptr;
        void* cookie = nullptr;
        bool entered = false;
        __attribute__((always_inline)) GCUnsafeScope()
        {
            if (mono_thread_info_current_unchecked() == nullptr)
                return;
            cookie = mono_threads_enter_gc_unsafe_region(&stackData);
            entered = true;
        }
        __attribute__((always_inline)) ~GCUnsafeScope()
        {
            if (entered)
                mono_threads_exit_gc_unsafe_region(cookie, &stackData);
        }
        GCUnsafeScope(const GCUnsafeScope&) = delete;
        GCUnsafeScope& operator=(const GCUnsafeScope&) = delete;
    };

    template<class Function>
    Function RuntimeExport(const char* name)
    {
        return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    }
}

KAVRI_EXPORT __attribute__((no_sanitize("address"))) MonoThread* mono_thread_current(void)
{
    using CurrentThreadFunction = MonoThread* (*)(void);
    static const CurrentThreadFunction s_RuntimeCurrent = RuntimeExport<CurrentThreadFunction>("mono_thread_current");
    if (s_RuntimeCurrent == nullptr || mono_thread_internal_current() == nullptr)
        return nullptr;
    GCUnsafeScope region;
    return s_RuntimeCurrent();
}

// The calls of GCUnsafeCalls.h: the runtime's own, inside a GC-unsafe region (on a thread already
// running managed code, an internal call's, the region changes nothing), so that a lock another
// thread holds is waited for as the runtime expects.
#define KAVRI_ADAPTER_GC_UNSAFE_CALL(ret, name, params, args) \
    KAVRI_EXPORT __attribute__((no_sanitize("address"))) ret name params \
    { \
        using Function = ret(*) params; \
        static const Function s_Runtime = RuntimeExport<Function>(#name); \
        GCUnsafeScope region; \
        return s_Runtime args; \
    }
KAVRI_MONO_GC_UNSAFE_CALLS(KAVRI_ADAPTER_GC_UNSAFE_CALL)
#undef KAVRI_ADAPTER_GC_UNSAFE_CALL

// ----------------------------------------------------------------------------------------------
// Set-up and shutdown.

KAVRI_EXPORT void mono_kavri_jit_cleanup(MonoDomain* domain)
{
    // The runtime may print "Waiting on threads to park on joinable thread list timed out." here;
    // it is harmless and left alone.
    mono_jit_cleanup(domain);
}

// No-op: mono_jit_cleanup suspends and joins the other threads itself.
KAVRI_EXPORT void mono_thread_suspend_all_other_threads(void) {}
// No-op: the thread pool is torn down by mono_jit_cleanup.
KAVRI_EXPORT void mono_thread_pool_cleanup(void) {}
// No-op: the shutdown flag is set by mono_runtime_set_shutting_down, which the engine calls as well.
KAVRI_EXPORT void mono_threads_set_shutting_down(void) {}

KAVRI_EXPORT int mono_kavri_runtime_set_main_args(int argc, char* argv[])
{
    return mono_runtime_set_main_args(argc, argv);
}

// The folders arrive separated by NUL bytes and end with two; the runtime takes them joined with
// ':'. A folder that itself holds ':' would be split in two, so it is refused with an error.
KAVRI_EXPORT void mono_set_assemblies_path_null_separated(const char* path)
{
    std::string joined;
    if (path != nullptr)
    {
        for (const char* folder = path; *folder != '\0'; folder += strlen(folder) + 1)
        {
            if (strchr(folder, ':') != nullptr)
            {
                Report("mono: assembly folder '%s' contains ':' and is not searched\n", folder);
                continue;
            }
            if (!joined.empty())
                joined += ':';
            joined += folder;
        }
    }
    // The runtime drops empty entries, so nothing left means no folder rather than a null path.
    mono_set_assemblies_path(joined.c_str());
}

// No-op: the host name shows only in the diagnostics of a runtime build this one is not.
KAVRI_EXPORT void mono_kavri_set_embeddinghostname(const char* name) {}
// No-op: assemblies are found through the assembly path and the runtime's folders; no data folder is consulted.
KAVRI_EXPORT void mono_kavri_set_data_dir(const char* dir) {}

KAVRI_EXPORT void mono_kavri_set_vprintf_func(KavriMonoVprintfFunc func)
{
    s_Vprintf.store(func, std::memory_order_release);
}

// No-op: this runtime keeps its own policy for unhandled exceptions and exports no setter for it.
KAVRI_EXPORT void mono_runtime_unhandled_exception_policy_set(int policy) {}
// No-op: this runtime has no IL verifier to configure.
KAVRI_EXPORT void mono_verifier_set_mode(int mode) {}
// No-op: this runtime has no code-access security; the engine only ever asks for none.
KAVRI_EXPORT void mono_security_set_mode(int mode) {}
// No-op: this runtime applies no socket policy checks.
KAVRI_EXPORT void mono_kavri_socket_security_enabled_set(mono_bool enabled) {}

namespace
{
    std::atomic<KavriMonoFindPluginFunc> s_FindPlugin{nullptr};
    MonoDlFallbackHandler* s_PluginFallback = nullptr;

    void* LoadPlugin(const char* name, int flags, char** error, void*)
    {
        KavriMonoFindPluginFunc find = s_FindPlugin.load(std::memory_order_acquire);
        const char* path = find != nullptr && name != nullptr ? find(name) : nullptr;
        if (path == nullptr)
            return nullptr;
        void* handle = dlopen(path, RTLD_LAZY);
        if (handle == nullptr && error != nullptr)
            *error = strdup(dlerror());
        return handle;
    }

    void* FindPluginSymbol(void* handle, const char* name, char** error, void*)
    {
        void* symbol = dlsym(handle, name);
        if (symbol == nullptr && error != nullptr)
            *error = strdup(dlerror());
        return symbol;
    }

    void* ClosePlugin(void* handle, void*)
    {
        dlclose(handle);
        return nullptr;
    }
}

// The engine resolves the native libraries that scripts import; the runtime asks it first.
KAVRI_EXPORT void mono_set_find_plugin_callback(KavriMonoFindPluginFunc func)
{
    s_FindPlugin.store(func, std::memory_order_release);
    if (func != nullptr && s_PluginFallback == nullptr)
        s_PluginFallback = mono_dl_fallback_register(LoadPlugin, FindPluginSymbol, ClosePlugin, nullptr);
}

KAVRI_EXPORT void mono_kavri_domain_set_config(MonoDomain* domain, const char* base_dir, const char* config_file_name)
{
    mono_domain_set_config(domain, base_dir, config_file_name);
}

// No-op: the runtime tracks which domains a thread has entered itself.
KAVRI_EXPORT void mono_thread_push_appdomain_ref(MonoDomain* domain) {}
// No-op: see mono_thread_push_appdomain_ref.
KAVRI_EXPORT void mono_thread_pop_appdomain_ref(void) {}

// ----------------------------------------------------------------------------------------------
// Assemblies.

namespace
{
    // The runtime's assembly name record as its 6.8 build lays it out; the last three flags came
    // later than the rest, so the copy below takes no more than the runtime allocated.
    struct AssemblyNameRecord
    {
        const char* name;
        const char* culture;
        const char* hashValue;
        const mono_byte* publicKey;
        mono_byte publicKeyToken[17];
        uint32_t hashAlgorithm;
        uint32_t hashLength;
        uint32_t flags;
        uint16_t major, minor, build, revision, architecture;
        mono_byte withoutVersion, withoutCulture, withoutPublicKeyToken;
    };
}

// Parses into the caller's record (at least sizeof the runtime's, 64 bytes on i386 and 80 on
// x86-64), whose strings the caller releases with mono_assembly_name_free.
KAVRI_EXPORT mono_bool mono_assembly_name_parse(const char* name, MonoAssemblyName* aname)
{
    if (name == nullptr || aname == nullptr)
        return 0;
    MonoAssemblyName* parsed = mono_assembly_name_new(name);
    if (parsed == nullptr)
        return 0;
    const size_t allocated = malloc_usable_size(parsed);
    memcpy(static_cast<void*>(aname), static_cast<const void*>(parsed),
        allocated < sizeof(AssemblyNameRecord) ? allocated : sizeof(AssemblyNameRecord));
    // Only the record itself goes: its strings now belong to the caller's copy.
    mono_free(parsed);
    return 1;
}

// ----------------------------------------------------------------------------------------------
// Classes and methods.

KAVRI_EXPORT MonoClass* mono_kavri_class_get(MonoImage* image, uint32_t type_token)
{
    return mono_class_get(image, type_token);
}

KAVRI_EXPORT mono_bool mono_class_is_blittable(MonoClass* klass)
{
    {
        std::lock_guard<std::mutex> lock(Tables().mutex);
        auto it = Tables().classFacts.find(klass);
        if (it != Tables().classFacts.end() && (it->second & kBlittableKnown) != 0)
            return (it->second & kBlittable) != 0;
    }
    const bool blittable = IsBlittableClass(klass, 0);
    std::lock_guard<std::mutex> lock(Tables().mutex);
    Tables().classFacts[klass] |= uint8_t(kBlittableKnown | (blittable ? kBlittable : 0));
    return blittable;
}

KAVRI_EXPORT mono_bool mono_class_is_generic(MonoClass* klass)
{
    return klass != nullptr && (ClassGenericFacts(klass) & kGenericDefinition) != 0;
}

KAVRI_EXPORT mono_bool mono_class_is_inflated(MonoClass* klass)
{
    return klass != nullptr && (ClassGenericFacts(klass) & kInflated) != 0;
}

// TYPE_ATTRIBUTE_INTERFACE and TYPE_ATTRIBUTE_ABSTRACT of the class flags.
KAVRI_EXPORT mono_bool mono_kavri_class_is_interface(MonoClass* klass)
{
    return klass != nullptr && (mono_class_get_flags(klass) & 0x20) != 0;
}

KAVRI_EXPORT mono_bool mono_kavri_class_is_abstract(MonoClass* klass)
{
    return klass != nullptr && (mono_class_get_flags(klass) & 0x80) != 0;
}

// Class user data lives in a side table, not inside the class, so there is no offset to give:
// -1 says so, and reading through it would fault at once rather than corrupt a class.
KAVRI_EXPORT int mono_class_get_userdata_offset(void)
{
    return -1;
}

KAVRI_EXPORT void* mono_class_get_userdata(MonoClass* klass)
{
    std::lock_guard<std::mutex> lock(Tables().mutex);
    auto it = Tables().userData.find(klass);
    return it != Tables().userData.end() ? it->second : nullptr;
}

KAVRI_EXPORT void mono_class_set_userdata(MonoClass* klass, void* userdata)
{
    if (klass == nullptr)
        return;
    std::lock_guard<std::mutex> lock(Tables().mutex);
    Tables().userData[klass] = userdata;
}

KAVRI_EXPORT mono_bool kavri_mono_method_is_generic(MonoMethod* method)
{
    return method != nullptr && (MethodGenericFacts(method) & kGenericDefinition) != 0;
}

KAVRI_EXPORT mono_bool kavri_mono_method_is_inflated(MonoMethod* method)
{
    return method != nullptr && (MethodGenericFacts(method) & kInflated) != 0;
}

// A MethodInfo or ConstructorInfo keeps its runtime method in the "mhandle" field.
KAVRI_EXPORT MonoMethod* kavri_mono_reflection_method_get_method(MonoReflectionMethod* method)
{
    MonoObject* object = reinterpret_cast<MonoObject*>(method);
    if (object == nullptr)
        return nullptr;
    for (MonoClass* klass = mono_object_get_class(object); klass != nullptr; klass = mono_class_get_parent(klass))
    {
        if (MonoClassField* field = mono_class_get_field_from_name(klass, "mhandle"))
        {
            MonoMethod* result = nullptr;
            mono_field_get_value(object, field, &result);
            return result;
        }
    }
    return nullptr;
}

// ----------------------------------------------------------------------------------------------
// Strings, arrays, memory, exceptions and handles.

KAVRI_EXPORT MonoString* mono_kavri_string_empty_wrapper(void)
{
    return mono_string_empty(CurrentDomain());
}

KAVRI_EXPORT MonoArray* mono_kavri_array_new_2d(MonoDomain* domain, MonoClass* eclass, uintptr_t size0, uintptr_t size1)
{
    uintptr_t lengths[2] = {size0, size1};
    return mono_array_new_full(domain, mono_array_class_get(eclass, 2), lengths, nullptr);
}

KAVRI_EXPORT MonoArray* mono_kavri_array_new_3d(MonoDomain* domain, MonoClass* eclass, uintptr_t size0, uintptr_t size1, uintptr_t size2)
{
    uintptr_t lengths[3] = {size0, size1, size2};
    return mono_array_new_full(domain, mono_array_class_get(eclass, 3), lengths, nullptr);
}

KAVRI_EXPORT void mono_kavri_g_free(void* ptr)
{
    mono_free(ptr);
}

// This runtime reports loader failures through its error objects rather than a pending error, so
// the detail is gone by now; the exception still names the kind of failure.
KAVRI_EXPORT MonoException* mono_kavri_loader_get_last_error_and_error_prepare_exception(void)
{
    return mono_exception_from_name_msg(mono_get_corlib(), "System", "TypeLoadException",
        "A type or method could not be loaded");
}

KAVRI_EXPORT mono_bool mono_gchandle_is_in_domain(uint32_t gchandle, MonoDomain* domain)
{
    MonoObject* target = mono_gchandle_get_target(gchandle);
    return target != nullptr && mono_object_get_domain(target) == domain;
}
