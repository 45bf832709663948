// The keyword registry: an ordered map of private name copies to indices under a readers-writer
// lock. Indices are handed out once each, in registration order, and never removed.
#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <new>

// A name's position here becomes its keyword index, because start-up registers the list in order
// into an empty registry: SPOT is 0, DIRECTIONAL 1. Moving a name renumbers those after it. Each
// slot needs a name, since a null would reach strcmp.
const char* const kBuiltinShaderKeywordNames[kBuiltinShaderKeywordCount] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_DEPTH", "SHADOWS_SCREEN",
    "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON", "LIGHTMAP_SHADOW_MIXING", "SHADOWS_SHADOWMASK", "LIGHTPROBE_SH",
    "FOG_LINEAR", "FOG_EXP", "FOG_EXP2", "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "KAVRI_HDR_ON",
    "LOD_FADE_PERCENTAGE", "LOD_FADE_CROSSFADE", "INSTANCING_ON", "PROCEDURAL_INSTANCING_ON",
    "KAVRI_SINGLE_PASS_STEREO", "ETC1_EXTERNAL_ALPHA", "STEREO_INSTANCING_ON", "STEREO_MULTIVIEW_ON",
    "EDITOR_VISUALIZATION",
};

namespace
{
    struct ByteLess
    {
        // Compares the text and not the pointers, so a caller's own string finds the registry's
        // copy.
        bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
    };

    struct KeywordRegistry
    {
        // Nodes come from the general allocator; the keys are copies under the Shader label.
        std::map<const char*, uint32_t, ByteLess> indices;
        ReadWriteLock lock;
        // Follows the size of the map so that the count can be read without the lock.
        std::atomic<int> count{0};
    };

    // Null before initialisation and after cleanup. The functions that use the registry test for
    // that first.
    KeywordRegistry* s_Keywords = nullptr;

    // The registry needs its own copy because callers may pass a buffer they soon reuse, as
    // FromString does. The copy includes the closing zero, and the caller must free it if it is
    // not registered.
    char* CopyName(const char* name)
    {
        size_t length = strlen(name);
        char* copy = static_cast<char*>(KAVRI_MALLOC(kMemShader, length + 1));
        if (copy != nullptr)
            memcpy(copy, name, length + 1);
        return copy;
    }

    // Called with the lock held (shared or exclusive).
    void ReportKeywordOverflow(KeywordRegistry& registry, const char* name)
    {
        EngineString text = Format("Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou will have to delete some shaders or make them use less keywords.\nKeywords used in project now:", kMaxShaderKeywords, name);
        for (const auto& entry : registry.indices)
        {
            text.Append(" ");
            text.Append(entry.first);
        }
        LogOnce(text, 0x100, 0);
    }

    const char* FindNameLocked(const KeywordRegistry& registry, uint32_t index)
    {
        // The map is ordered by name, so finding an index means walking it. The pointer returned
        // is the registry's own copy and stays valid after the lock is released, until cleanup.
        for (const auto& entry : registry.indices)
            if (entry.second == index)
                return entry.first;
        return "";
    }

    bool ByteOrder(const EngineString& a, const EngineString& b)
    {
        return a.CompareBytes(b.c_str(), b.size()) < 0;
    }

    void JoinNames(const dynamic_array<EngineString>& names, EngineString& text)
    {
        text.clear();
        size_t total = 0;
        for (const EngineString& name : names)
            total += name.size() + 1;
        text.reserve(total);
        for (size_t i = 0; i < names.size(); ++i)
        {
            if (i != 0)
                text.Append(" ", 1);
            text.Append(names[i]);
        }
    }
}

uint32_t GetOrCreateShaderKeyword(const char* name)
{
    // Outside the registry's lifetime nothing can be registered.
    if (s_Keywords == nullptr)
        return kMaxShaderKeywords - 1;
    KeywordRegistry& registry = *s_Keywords;
    {
        // Known names are answered under the shared lock. It ends with this block, as it must be
        // released before the exclusive lock is taken below.
        ReadWriteLock::AutoReadLock readLock(registry.lock);
        auto found = registry.indices.find(name);
        if (found != registry.indices.end())
            return found->second;
        // Full: the caller gets 255, so enabling it sets the bit of whichever keyword holds 255.
        // The name is deliberately not registered and the report names every keyword in use.
        if (registry.indices.size() >= size_t(kMaxShaderKeywords))
        {
            ReportKeywordOverflow(registry, name);
            return kMaxShaderKeywords - 1;
        }
    }
    // Copied between the two locks, so other threads are not held up by the allocation.
    char* copy = CopyName(name);
    if (copy == nullptr)
        return kMaxShaderKeywords - 1;
    ReadWriteLock::AutoWriteLock writeLock(registry.lock);
    // Looked up again because another thread may have registered the same name while no lock was
    // held. Its index is then used and this copy freed.
    auto found = registry.indices.find(copy);
    if (found != registry.indices.end())
    {
        KAVRI_FREE(kMemShader, copy);
        return found->second;
    }
    // The last free index may have been taken in the same gap, so the limit is checked again too.
    if (registry.indices.size() >= size_t(kMaxShaderKeywords))
    {
        KAVRI_FREE(kMemShader, copy);
        ReportKeywordOverflow(registry, name);
        return kMaxShaderKeywords - 1;
    }
    // Nothing is removed while the registry lives, so its size is the next unused index: 0 for the
    // first name, 255 for the last that fits.
    uint32_t index = uint32_t(registry.indices.size());
    registry.indices.emplace(copy, index);
    registry.count.store(int(index + 1), std::memory_order_release);
    return index;
}

const char* GetShaderKeywordName(uint32_t index)
{
    if (s_Keywords == nullptr)
        return "";
    ReadWriteLock::AutoReadLock readLock(s_Keywords->lock);
    return FindNameLocked(*s_Keywords, index);
}

int GetShaderKeywordCount()
{
    // The acquire pairs with the release made after the name is in the map.
    return s_Keywords != nullptr ? s_Keywords->count.load(std::memory_order_acquire) : 0;
}

int ShaderKeywordSet::Count() const
{
    int count = 0;
    for (uint32_t word : words)
        count += __builtin_popcount(word);
    return count;
}

void ShaderKeywordSet::FromString(const EngineString& text, ShaderKeywordSet& set)
{
    // Emptied before anything can fail, so a failed allocation below leaves an empty set rather
    // than the old one.
    set.Clear();
    const size_t length = text.size();
    char stackBuffer[2000];
    char* scratch = stackBuffer;
    // A single word may fill the whole text, so a buffer of the text's length plus a closing zero
    // fits any word. Texts of up to 1998 bytes use the stack.
    if (length + 1 > sizeof(stackBuffer) - 1)
    {
        scratch = static_cast<char*>(KAVRI_MALLOC(kMemTempAlloc, length + 1));
        if (scratch == nullptr)
            return;
    }
    const char* data = text.c_str();
    size_t start = 0;
    // Empty stretches are skipped: "A  B" gives A at 0, an empty word at 2 and B at 3. Empty text
    // makes one pass and enables nothing.
    while (start <= length)
    {
        size_t end = start;
        while (end < length && data[end] != ' ')
            ++end;
        // Only the space separates: tabs and other white space belong to names.
        if (end > start)
        {
            memcpy(scratch, data + start, end - start);
            scratch[end - start] = 0;
            // Parsing also registers: a name not seen before takes a new index for good.
            set.Enable(GetOrCreateShaderKeyword(scratch));
        }
        start = end + 1;
    }
    if (scratch != stackBuffer)
        KAVRI_FREE(kMemTempAlloc, scratch);
}

void ShaderKeywordSet::GetNames(const ShaderKeywordSet& set, dynamic_array<EngineString>& names)
{
    names.clear();
    names.reserve(size_t(set.Count()));
    for (uint32_t i = 0; i < uint32_t(kMaxShaderKeywords); ++i)
        if (set.IsEnabled(i))
            names.emplace_back(GetShaderKeywordName(i), kMemString);
    // The names were gathered in index order, which depends on who registered first. Sorting by
    // bytes makes the result depend on the set's names alone.
    std::sort(names.begin(), names.end(), ByteOrder);
}

void ShaderKeywordSet::ToString(const ShaderKeywordSet& set, EngineString& text)
{
    dynamic_array<EngineString> names(kMemTempAlloc);
    GetNames(set, names);
    JoinNames(names, text);
}

void KeywordNamesToString(const dynamic_array<EngineString>& names, EngineString& text)
{
    // Sorts a copy, so the caller's list keeps its order.
    dynamic_array<EngineString> sorted(names);
    std::sort(sorted.begin(), sorted.end(), ByteOrder);
    JoinNames(sorted, text);
}

void InitializeShaderKeywords()
{
    if (s_Keywords != nullptr)
        return;
    // The pointer must be set before the loop, because registration without a registry adds
    // nothing. A second call returns above and leaves the indices as they are.
    s_Keywords = KAVRI_NEW(KeywordRegistry, kMemShader)();
    for (const char* name : kBuiltinShaderKeywordNames)
        GetOrCreateShaderKeyword(name);
}

void CleanupShaderKeywords()
{
    if (s_Keywords == nullptr)
        return;
    // The map owns only the pointers, so the name copies are freed by hand before it is emptied.
    // No lock is taken, so no other thread may still be using the registry or a name it returned.
    for (const auto& entry : s_Keywords->indices)
        KAVRI_FREE(kMemShader, const_cast<char*>(entry.first));
    s_Keywords->indices.clear();
    KAVRI_DELETE(s_Keywords, kMemShader);
    // Later calls then take the path for a missing registry, and initialisation can build a new
    // one.
    s_Keywords = nullptr;
}
