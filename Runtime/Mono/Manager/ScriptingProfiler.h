// Profiler samplers of managed methods for deep profiling: one sampler per method, named after its
// class and method ("PlayerController.Update()"), coroutine steps named after the script and the
// coroutine ("PlayerController.Fade() [Coroutine: MoveNext]"), created on first use through the
// sampler registry; the profiler's own Begin*/End* methods get none. The player installs no
// runtime profiler: the lookups are the interface such a hook uses.
//
// Threads: any thread that runs managed code asks for samplers. Known methods are looked up under
// the reader lock; insertion, growth and sampler creation run under the writer lock.
//
// Known fault, kept: a semaphore wait of the lock that fails is reported ("Failed to wait on a
// semaphore (...)") and the caller then goes on as if the hand-over had arrived.
#pragma once

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <cstdint>

class EngineString;
struct ProfilerMarker;
class SamplerRegistry;

// The method's address times a constant; the map clears the two low bits.
struct MethodSamplerHash
{
    uint32_t operator()(const MonoMethod* method) const
    {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(method)) * 0x5497FDB5u;
    }
};
typedef HashMap<MonoMethod*, ProfilerMarker*, MethodSamplerHash> MethodSamplerMap;

// The flags a method's sampler is created with, and the bit every script sampler carries.
inline constexpr int16_t kMethodSamplerFlags = 64;
inline constexpr int16_t kScriptSamplerFlag = 0x80;
// The registry group of script samplers.
inline constexpr int16_t kScriptSamplerGroup = 1;
// The third class whose Begin*/End* methods are not sampled.
inline constexpr char kExcludedProfilerClassName[] = "UISystemProfilerApi";
// The event mask every assembly reload gives the runtime's profiler.
inline constexpr int kScriptingProfilerEventMask = 256;

class ScriptingProfiler
{
public:
    explicit ScriptingProfiler(MemLabel mapLabel);
    ScriptingProfiler(const ScriptingProfiler&) = delete;
    ScriptingProfiler& operator=(const ScriptingProfiler&) = delete;

    void SetDeepProfiling(bool enabled) { m_DeepProfiling = enabled; }
    bool IsDeepProfiling() const { return m_DeepProfiling; }
    // Frees the map back to its empty state and forgets the excluded class.
    void Reset();
    // Looks the excluded class up in the engine assembly.
    void FindExcludedClass();
    MonoClass* GetExcludedClass() const { return m_ExcludedClass; }

    // The method's sampler, created on first use; null for an excluded method (cached too).
    ProfilerMarker* GetMethodSampler(MonoMethod* method);
    // The coroutine step's sampler, stored under the key method; no exclusion test.
    ProfilerMarker* GetCoroutineSampler(MonoMethod* keyMethod, const char* methodName, MonoClass* ownerClass,
        MonoMethod* iteratorMethod, int16_t samplerFlags);

    const MethodSamplerMap& GetSamplersForTests() const { return m_Samplers; }

private:
    // The stored value of the key; otherwise the value made by create under the writer lock.
    template<typename Create>
    ProfilerMarker* GetOrCreate(MonoMethod* key, Create create);

    MonoClass* m_ExcludedClass;
    ReadWriteLock m_Lock;
    MethodSamplerMap m_Samplers;
    bool m_DeepProfiling;
};

// The process's one profiler, made while the scripting runtime starts and destroyed when it goes
// down; each is harmless when repeated.
void CreateScriptingProfiler();
ScriptingProfiler* GetScriptingProfiler();
void DestroyScriptingProfiler();

// True for "runtime_invoke*" wrappers, and for Begin*/End* methods of the core module's
// CustomSampler and Profiler classes and of the profiler's excluded class.
bool IsMethodExcludedFromProfiling(const ScriptingProfiler& profiler, MonoMethod* method, const char* methodName);
// The sampler the registry finds or makes for the method's name (coroutine form with an owner
// class), in the script group with the given flags and the script bit; null without a registry.
ProfilerMarker* CreateScriptSampler(MonoMethod* method, const char* methodName, MonoClass* ownerClass,
    MonoMethod* iteratorMethod, int16_t samplerFlags);
// The sampler name alone (what CreateScriptSampler registers).
EngineString BuildScriptSamplerName(MonoMethod* method, const char* methodName, MonoClass* ownerClass, MonoMethod* iteratorMethod);
// Every assembly reload: the runtime's profiler events back to the fixed mask.
void ResetScriptingProfilerEvents(ScriptingProfiler* profiler);

// Test seam: the registry script samplers go to instead of the process's one (null restores it).
void SetScriptSamplerRegistryForTests(SamplerRegistry* registry);
