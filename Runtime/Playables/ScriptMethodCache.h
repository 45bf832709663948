// The script playable method cache: one table of the ten well-known behaviour methods per key
// class, and the small index each playable keeps instead of looking methods up by name.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>
#include <functional>
#include <map>

// In declaration order; null where the class does not define the method.
struct ScriptMethodTable
{
    MonoMethod* prepareData;
    MonoMethod* prepareFrame;
    MonoMethod* processFrame;
    MonoMethod* playableDestroy;
    MonoMethod* playableCreate;
    MonoMethod* behaviourDelay;
    MonoMethod* behaviourPlay;
    MonoMethod* behaviourPause;
    MonoMethod* graphStart;
    MonoMethod* graphStop;
};
inline constexpr int kScriptMethodCount = 10;
static_assert(sizeof(ScriptMethodTable) == kScriptMethodCount * sizeof(void*), "ten method pointers");

// The method names, in table order.
extern const char* const kScriptMethodNames[kScriptMethodCount];

inline constexpr int16_t kScriptMethodIndexUnresolved = 0;
inline constexpr int16_t kScriptMethodIndexNone = -1;
// Tables past the 16-bit index get this negative index, which addresses the empty table.
inline constexpr int16_t kScriptMethodIndexOverflow = INT16_MIN;

template<typename T>
struct DirectorNodeAllocator
{
    typedef T value_type;
    DirectorNodeAllocator() = default;
    template<typename U>
    DirectorNodeAllocator(const DirectorNodeAllocator<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(KAVRI_MALLOC_ALIGNED(kMemDirector, sizeof(T) * count, 16)); }
    void deallocate(T* pointer, size_t) { KAVRI_FREE(kMemDirector, pointer); }
    template<typename U>
    bool operator==(const DirectorNodeAllocator<U>&) const { return true; }
    template<typename U>
    bool operator!=(const DirectorNodeAllocator<U>&) const { return false; }
};

// Main thread only: graphs with script playables are never evaluated on workers.
class ScriptMethodCache
{
public:
    ScriptMethodCache();
    ~ScriptMethodCache();
    ScriptMethodCache(const ScriptMethodCache&) = delete;
    ScriptMethodCache& operator=(const ScriptMethodCache&) = delete;

    // 0 for a null class; -1 when the key class defines none of the methods; otherwise
    // (table number << 2) | generation, table numbers counting from 1.
    int16_t ResolveMethodIndex(MonoClass* klass);
    // The table of an index; the empty table for 0, -1, negative, stale or out-of-range indices.
    const ScriptMethodTable& GetMethodTable(int16_t index) const;
    // The same, and the empty table for any index resolved before the last clear (clearCount is
    // GetClearCount() at the time the index was resolved), whatever its generation bits.
    const ScriptMethodTable& GetMethodTable(int16_t index, uint32_t clearCount) const;
    // Forgets every class and table and advances the generation.
    void ClearMethodCache();

    uint8_t GetGeneration() const { return m_Generation; }
    uint32_t GetClearCount() const { return m_ClearCount; }
    size_t GetTableCount() const { return m_Tables.size(); }
    const ScriptMethodTable& GetEmptyTable() const { return m_EmptyTable; }

private:
    typedef std::map<MonoClass*, int16_t, std::less<MonoClass*>, DirectorNodeAllocator<std::pair<MonoClass* const, int16_t>>> ClassMap;

    void FillTable(ScriptMethodTable& table, MonoClass* keyClass, MonoClass* stopClass) const;

    dynamic_array<ScriptMethodTable> m_Tables;
    ClassMap m_ClassMap;
    ScriptMethodTable m_EmptyTable;
    uint8_t m_Generation;
    uint32_t m_ClearCount;
};

// The key class's own method of the name that takes what the engine passes (the playable, then the
// frame data, then the player data object, as the method requires), searched from the key class
// upward and stopping before the stop class (the key class is always searched). Null when none.
MonoMethod* FindScriptPlayableMethod(const char* name, int parameterCount, MonoClass* keyClass, MonoClass* stopClass);
