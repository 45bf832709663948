// Managed method to sampler map of deep profiling, its lock and the sampler names.
#include "Runtime/Mono/Manager/ScriptingProfiler.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Profiler/SamplerRegistry.h"
#include "Runtime/Utilities/ChunkedStringBuilder.h"
#include "Runtime/Utilities/CommandLine.h"

#include <atomic>
#include <cstring>
#include <new>

namespace
{
    // Published with release and read with acquire, so a thread that sees the pointer also sees
    // the finished profiler behind it.
    std::atomic<ScriptingProfiler*> s_Profiler{nullptr};
    // Takes precedence over the process's registry while it is set.
    std::atomic<SamplerRegistry*> s_RegistryForTests{nullptr};

    constexpr size_t kSamplerNameChunkSize = 512;

    // Null text has no prefix. The comparison covers the prefix length only, so "End" itself
    // counts as starting with "End".
    bool StartsWith(const char* text, const char* prefix)
    {
        return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
    }

    void AppendIfNotEmpty(ChunkedStringBuilder& builder, const char* text)
    {
        if (text != nullptr && text[0] != 0)
            builder.Append(text);
    }

    // A compiler-made iterator class is named "<Coroutine>c__Iterator0": only the coroutine's name
    // is kept; any other class name is used whole.
    void AppendIteratorPart(ChunkedStringBuilder& builder, const char* className)
    {
        if (className == nullptr)
            return;
        const char* close = className[0] == '<' ? std::strchr(className, '>') : nullptr;
        if (close == nullptr)
        {
            builder.Append(className);
            return;
        }
        // For "<Fade>c__Iterator0" the '>' is at index 5, so 5 - 0 - 1 = 4 characters from index 1
        // give "Fade". For "<>c__Iterator1" the length is 0 and nothing is added.
        builder.Append(className + 1, size_t(close - className - 1));
    }
}

ScriptingProfiler::ScriptingProfiler(MemLabel mapLabel)
    : m_ExcludedClass(nullptr)
    , m_Lock(ReadWriteLock::kContinueAfterFailedWait)
    , m_Samplers(mapLabel)
    , m_DeepProfiling(HasCommandLineFlag("deepprofiling"))
{
}

// Takes no lock, so no other thread may be asking for samplers meanwhile. Only the map's pointers
// go; the samplers were obtained from the registry.
void ScriptingProfiler::Reset()
{
    m_Samplers.clear();
    m_ExcludedClass = nullptr;
}

void ScriptingProfiler::FindExcludedClass()
{
    m_ExcludedClass = FindManagedClass("KavriEngine.dll", "KavriEngine", kExcludedProfilerClassName);
}

// Known keys cost a reader lock only. A stored null is an answer like any other, so create is not
// tried again for that key until Reset.
template<typename Create>
ProfilerMarker* ScriptingProfiler::GetOrCreate(MonoMethod* key, Create create)
{
    {
        // The inner scope ends the reader lock before the writer lock is requested; holding on to
        // it would make this thread wait for itself.
        ReadWriteLock::AutoReadLock lock(m_Lock);
        if (const MethodSamplerMap::Slot* slot = m_Samplers.Find(key))
            return slot->value;
    }
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    // Another thread may have inserted the key between the two locks.
    bool inserted = false;
    MethodSamplerMap::Slot* slot = m_Samplers.Insert(key, &inserted);
    if (slot == nullptr)
        return nullptr;
    // The create function runs with the writer lock held and the slot pointer in use, so it must
    // not ask this profiler for another sampler or change the map.
    if (inserted)
        slot->value = create();
    return slot->value;
}

ProfilerMarker* ScriptingProfiler::GetMethodSampler(MonoMethod* method)
{
    return GetOrCreate(method, [this, method]() -> ProfilerMarker* {
        // A method whose signature does not load is answered with null before its name or class is
        // looked at.
        if (CheckManagedMethodSignature(method) == nullptr)
            return nullptr;
        const char* name = GetManagedMethodName(method);
        if (IsMethodExcludedFromProfiling(*this, method, name))
            return nullptr;
        return CreateScriptSampler(method, name, nullptr, nullptr, kMethodSamplerFlags);
    });
}

ProfilerMarker* ScriptingProfiler::GetCoroutineSampler(MonoMethod* keyMethod, const char* methodName, MonoClass* ownerClass,
    MonoMethod* iteratorMethod, int16_t samplerFlags)
{
    // The names count only on the first call for a key. The map is shared with GetMethodSampler,
    // so a key stored by either function is answered the same way by both.
    return GetOrCreate(keyMethod, [=]() { return CreateScriptSampler(keyMethod, methodName, ownerClass, iteratorMethod, samplerFlags); });
}

void CreateScriptingProfiler()
{
    // The test and the store below are separate steps, so creation belongs to a single thread.
    if (s_Profiler.load(std::memory_order_acquire) != nullptr)
        return;
    // The memory comes from the labelled allocator and the object from placement new, so
    // DestroyScriptingProfiler must run the destructor by hand and free with the same label.
    void* memory = KavriMallocAligned(sizeof(ScriptingProfiler), kMemProfiler, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    s_Profiler.store(new (memory) ScriptingProfiler(kMemProfiler), std::memory_order_release);
}

ScriptingProfiler* GetScriptingProfiler()
{
    return s_Profiler.load(std::memory_order_acquire);
}

void DestroyScriptingProfiler()
{
    // The pointer is taken out before the object is torn down, so later lookups and a repeated
    // call find null. A thread that fetched it earlier must be done with it.
    ScriptingProfiler* profiler = s_Profiler.exchange(nullptr, std::memory_order_acq_rel);
    if (profiler == nullptr)
        return;
    profiler->~ScriptingProfiler();
    KavriFree(profiler, kMemProfiler);
}

bool IsMethodExcludedFromProfiling(const ScriptingProfiler& profiler, MonoMethod* method, const char* methodName)
{
    if (StartsWith(methodName, "runtime_invoke"))
        return true;
    // The name tests come first, so most methods are settled without a class lookup. "BeginFrame"
    // of an ordinary script class passes this test but is still sampled, because its class is not
    // one of the three.
    if (!StartsWith(methodName, "Begin") && !StartsWith(methodName, "End"))
        return false;
    MonoClass* klass = GetManagedMethodClass(method);
    // Without this exit a null class would equal any of the three classes that is not set, and the
    // method would count as excluded.
    if (klass == nullptr)
        return false;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    return klass == core.customSampler || klass == core.profiler || klass == profiler.GetExcludedClass();
}

EngineString BuildScriptSamplerName(MonoMethod* method, const char* methodName, MonoClass* ownerClass, MonoMethod* iteratorMethod)
{
    ChunkedStringBuilder builder(kSamplerNameChunkSize, kMemTempAlloc);
    if (ownerClass == nullptr)
    {
        AppendIfNotEmpty(builder, GetManagedClassName(GetManagedMethodClass(method)));
        builder.Append(".");
        AppendIfNotEmpty(builder, methodName);
        builder.Append("()");
    }
    else
    {
        const char* ownerName = GetManagedClassName(ownerClass);
        // The dot belongs to the owner's name here and is dropped with it, whereas the plain form
        // above always writes one: ".Tick()" for a nameless class.
        if (ownerName != nullptr && ownerName[0] != 0)
            builder.Append(ownerName).Append(".");
        AppendIteratorPart(builder, GetManagedClassName(GetManagedMethodClass(iteratorMethod != nullptr ? iteratorMethod : method)));
        builder.Append("() [Coroutine: ");
        AppendIfNotEmpty(builder, iteratorMethod != nullptr ? GetManagedMethodName(iteratorMethod) : methodName);
        builder.Append("]");
    }
    // The builder works in temporary memory; the returned string is labelled for the profiler.
    return EngineString(builder.ToString(), kMemProfiler);
}

ProfilerMarker* CreateScriptSampler(MonoMethod* method, const char* methodName, MonoClass* ownerClass,
    MonoMethod* iteratorMethod, int16_t samplerFlags)
{
    SamplerRegistry* registry = s_RegistryForTests.load(std::memory_order_acquire);
    if (registry == nullptr)
        registry = GetSamplerRegistry();
    if (registry == nullptr)
        return nullptr;
    const EngineString name = BuildScriptSamplerName(method, methodName, ownerClass, iteratorMethod);
    // The script bit is added to whatever the caller passed: 64 | 0x80 = 192 for a method sampler.
    // The cast is needed because the operator yields an int.
    return registry->GetOrCreateSampler(name.c_str(), kScriptSamplerGroup, static_cast<int16_t>(samplerFlags | kScriptSamplerFlag));
}

void ResetScriptingProfilerEvents(ScriptingProfiler*)
{
    // The function table entry may be unset, in which case there are no events to reset.
    if (g_MonoFunctions.mono_profiler_set_events != nullptr)
        g_MonoFunctions.mono_profiler_set_events(kScriptingProfilerEventMask);
}

void SetScriptSamplerRegistryForTests(SamplerRegistry* registry)
{
    s_RegistryForTests.store(registry, std::memory_order_release);
}
