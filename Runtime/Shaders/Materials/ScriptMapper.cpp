// The shader name map: lookups with the legacy-name table and the hidden-shader tie-break, the
// add operations, the stored form and the dependency lookup the shader asset uses.
#include "Runtime/Shaders/Materials/ScriptMapper.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Utilities/CityHash.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

namespace
{
    // Finds shaders by name, starting from an id-to-name map, which is the part that is stored.
    // From it comes a list sorted by name, and over that a hash table whose slots point at runs of
    // equal names. Adding a pair updates all three, while reading the stored form rebuilds the
    // last two. A lookup hashes the name, walks to its run and resolves the ids there; if that
    // gives null, the legacy table supplies a second name to try. Slots hold positions in the
    // sorted list, so a change to the list must be followed by RebuildSlots before the next Find.
    const bool s_ScriptMapperFunctions = SetEngineClassFunctions(kTypeRecordScriptMapper, ProduceEngineObject<ScriptMapper>, sizeof(ScriptMapper));

    // Both members point at string literals, so FindLegacyShaderName can return newName without
    // anyone having to free it.
    struct LegacyName
    {
        const char* oldName;
        const char* newName;
    };
    // Searched top to bottom; several old names begin with a space, which belongs to the name.
    const LegacyName kLegacyNames[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {"Bumped Specular", "Legacy Shaders/Bumped Specular"},
        {"Bumped Diffuse", "Legacy Shaders/Bumped Diffuse"},
        {"VertexLit", "Legacy Shaders/VertexLit"},
        {"Parallax Specular", "Legacy Shaders/Parallax Specular"},
        {"Parallax Diffuse", "Legacy Shaders/Parallax Diffuse"},
        {"Specular", "Legacy Shaders/Specular"},
        {"Diffuse Detail", "Legacy Shaders/Diffuse Detail"},
        {"Decal", "Legacy Shaders/Decal"},
        {"Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse"},
        {"Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit"},
        {"Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular"},
        {"Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
        {"Reflective/Specular", "Legacy Shaders/Reflective/Specular"},
        {"Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse"},
        {"Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit"},
        {"Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular"},
        {"Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit"},
        {"Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
        {"Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {"Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
        {"Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular"},
        {"Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"},
        {"Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
        {"Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit"},
        {"Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse"},
        {"Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
        {"Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular"},
        {"Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
        {"Transparent/Specular", "Legacy Shaders/Transparent/Specular"},
        {"Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
        {"Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular"},
        {"Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit"},
        {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
        {"Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular"},
        {"Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse"},
        {"Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular"},
        {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
        {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {" VertexLit", "Legacy Shaders/VertexLit"},
        {" Diffuse", "Legacy Shaders/Diffuse"},
        {" Glossy", "Legacy Shaders/Specular"},
        {" Bumped", "Legacy Shaders/Bumped Diffuse"},
        {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
        {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
        {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
        {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
        {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
        {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
        {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
        {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
        {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
        {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
        {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
        {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
        {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
        {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
        {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
        {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
        {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
        {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
        {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
        {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
        {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
        {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
        {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
        {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {" Decal", "Legacy Shaders/Decal"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
    };

    // The lengths are compared first, so memcmp stays inside both strings and a mere prefix does
    // not match.
    bool SameBytes(const EngineString& a, const char* b)
    {
        const size_t length = std::strlen(b);
        return a.size() == length && std::memcmp(a.c_str(), b, length) == 0;
    }

    // RebuildSlots and Find must both hash through here: a name hashed differently on either side
    // would be looked for in the wrong slots.
    uint64_t NameHash(const char* chars, size_t length)
    {
        return CityHash64(chars, length);
    }

    // Byte-wise order, bytes unsigned, a proper prefix first.
    bool NameLess(const EngineString& a, const EngineString& b)
    {
        // For "AB" and "ABC" the common length is 2 and memcmp gives 0, so the sizes decide: 2 < 3
        // puts "AB" first.
        const size_t common = std::min(a.size(), b.size());
        const int order = std::memcmp(a.c_str(), b.c_str(), common);
        return order != 0 ? order < 0 : a.size() < b.size();
    }

    // A hidden built-in shader never replaces an earlier candidate of the same name.
    bool IsHiddenBuiltin(const Object& object)
    {
        // Every bit of the mask must be set; an object with only some of them counts as visible,
        // and extra flags make no difference.
        return (object.GetHideFlags() & Material::kHideAndDontSave) == Material::kHideAndDontSave;
    }
}

// The match is exact, including case and leading spaces, and the name must not be null. Only one
// step is taken: " Glossy" gives "Legacy Shaders/Specular", which is not itself looked up in the
// table again.
const char* FindLegacyShaderName(const char* name)
{
    for (const LegacyName& row : kLegacyNames)
        if (std::strcmp(row.oldName, name) == 0)
            return row.newName;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// NameToObjectMap

void NameToObjectMap::InsertIndex(int32_t id, const EngineString& name)
{
    // upper_bound places the new entry after those of the same name. Find lets a later visible
    // shader replace an earlier one, so inserting in front of equals would change which shader
    // wins.
    auto at = std::upper_bound(m_NameToObject.begin(), m_NameToObject.end(), name,
        [](const EngineString& key, const NameEntry& entry) { return NameLess(key, entry.name); });
    // The insertion shifts the entries behind it, so the slots are out of date until the caller
    // runs RebuildSlots.
    m_NameToObject.insert(at, NameEntry{EngineString(name, kMemManager), id});
}

// Builds the hash table anew from the sorted list, which also forgets the kept shaders. It is not
// synchronised with Find, so no other thread may be looking up names while it runs.
void NameToObjectMap::RebuildSlots()
{
    // At most a quarter full: a hit mostly lands in its first slot.
    size_t capacity = 16;
    // The capacity stays a power of two so that capacity - 1 works as a mask. Four entries fit the
    // initial 16, five need 20 and get 32, and 300 need 1200 and get 2048.
    while (capacity < m_NameToObject.size() * 4)
        capacity *= 2;
    m_Slots.clear();
    // A count of zero marks a free slot. Even an empty list gets 16 free slots, so a probe into it
    // ends at once.
    m_Slots.resize_initialized(capacity, NameSlot{});
    const size_t mask = capacity - 1;
    // Equal names sit next to each other in the sorted index: one slot per run.
    for (size_t i = 0; i < m_NameToObject.size();)
    {
        const EngineString& name = m_NameToObject[i].name;
        size_t end = i + 1;
        // The list is sorted, so a following name that is not greater must be equal.
        while (end < m_NameToObject.size() && !NameLess(name, m_NameToObject[end].name))
            ++end;
        const uint64_t hash = NameHash(name.c_str(), name.size());
        // Collisions move to the next slot and wrap round: with 16 slots, 15 is followed by (15 +
        // 1) & 15 = 0. Free slots are certain to remain, so the walk ends.
        size_t slot = size_t(hash) & mask;
        while (m_Slots[slot].count != 0)
            slot = (slot + 1) & mask;
        m_Slots[slot] = NameSlot{hash, uint32_t(i), uint32_t(end - i), uint32_t(name.size()), 0, nullptr};
        i = end;
    }
}

// An id has one name at a time, so its old entry is removed before the new one goes in. Adding an
// id again under the same name therefore moves it to the end of that name's run, which can change
// the winner of a tie. Each call scans the list and rebuilds the slots.
void NameToObjectMap::Add(int32_t id, const EngineString& name)
{
    for (size_t i = 0; i < m_NameToObject.size();)
    {
        // After an erase the next entry has moved into position i, so i advances only when nothing
        // was removed.
        if (m_NameToObject[i].id == id)
            m_NameToObject.erase(m_NameToObject.begin() + i);
        else
            ++i;
    }
    m_ObjectToName[id] = EngineString(name, kMemManager);
    InsertIndex(id, name);
    RebuildSlots();
}

// Entries are inserted in id order, so the order in which equal names were added is lost. If ids 9
// and 4 were added in that order under one name, the run was 9, 4 and becomes 4, 9, and with both
// visible the winner changes from 4 to 9.
void NameToObjectMap::RebuildIndex()
{
    m_NameToObject.clear();
    for (const auto& entry : m_ObjectToName)
        InsertIndex(entry.first, entry.second);
    RebuildSlots();
}

// Null means either that the name is unknown or that none of its ids resolves to a shader;
// LookUpShader treats both alike and goes on to the legacy table.
Shader* NameToObjectMap::Find(const EngineString& name) const
{
    const size_t slotCount = m_Slots.size();
    // Before the first Add or read there are no slots, and slotCount - 1 would wrap round to a
    // useless mask.
    if (slotCount == 0)
        return nullptr;
    const char* chars = name.c_str();
    const size_t length = name.size();
    const uint64_t hash = NameHash(chars, length);
    const NameSlot* slots = m_Slots.data();
    const size_t mask = slotCount - 1;
    size_t slot = size_t(hash) & mask;
    for (;; slot = (slot + 1) & mask)
    {
        const NameSlot& candidate = slots[slot];
        // A free slot proves the name absent, since RebuildSlots would have placed it there. Slots
        // are never freed one by one, so no gap can cut a probe short.
        if (candidate.count == 0)
            return nullptr;
        // The length sits in the slot, so a hash match of another length is refused there.
        if (candidate.hash != hash || candidate.length != length)
            continue;
        // Different names can share a hash and a length, so the bytes decide. Comparing the run's
        // first entry is enough, because all names in a run are equal.
        if (std::memcmp(m_NameToObject[candidate.first].name.c_str(), chars, length) == 0)
            break;
    }
    const NameSlot& run = slots[slot];
    const NameEntry* entries = m_NameToObject.data() + run.first;
    // Most names have one shader: no tie to break.
    if (run.count == 1)
    {
        const int32_t id = entries[0].id;
        if (id == 0)
            return nullptr;
        // Any thread may use the kept shader; only the main thread keeps one, writing the shader
        // before the count it was found at, so a reader that sees the count sees that shader or a
        // later one. The count is read before resolving: a removal while the id loads leaves the
        // kept shader stale.
        const uint32_t removals = GetInstanceIDMapRemovalCount();
        if (std::atomic_ref<uint32_t>(run.resolvedAtRemovals).load(std::memory_order_acquire) == removals)
        {
            // A kept null is not an answer. This covers a fresh slot, whose count of 0 may equal
            // the current one, and means an id that failed to resolve is tried again on each
            // lookup.
            if (Shader* kept = std::atomic_ref<Shader*>(run.resolved).load(std::memory_order_relaxed))
                return kept;
        }
        Shader* shader = ResolveShader(id);
        if (CurrentThreadIsMainThread())
        {
            std::atomic_ref<Shader*>(run.resolved).store(shader, std::memory_order_relaxed);
            // If the count was 7 before resolving and a removal made it 8 meanwhile, 7 is stored
            // here, so the next lookup sees a mismatch and resolves again.
            std::atomic_ref<uint32_t>(run.resolvedAtRemovals).store(removals, std::memory_order_release);
        }
        return shader;
    }
    // With several shaders the pick also depends on hide flags, which can change without any
    // removal, so it is worked out on each lookup and not kept.
    Shader* candidate = nullptr;
    for (uint32_t i = 0; i < run.count; ++i)
    {
        const NameEntry& entry = entries[i];
        if (entry.id == 0)
            continue;
        Shader* shader = ResolveShader(entry.id);
        if (shader == nullptr)
            continue;
        // The last visible shader wins, and a hidden one is taken only while there is no
        // candidate. Visible A, hidden B, visible C gives C; hidden A, hidden B gives A.
        if (candidate == nullptr || !IsHiddenBuiltin(*shader))
            candidate = shader;
    }
    return candidate;
}

// Only the id-to-name map is transferred, as a list of pairs. Writing fills the list, reading
// replaces the map from it and rebuilds the index, and remapping puts the changed ids back into
// the map.
template<class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    TransferPairList<PPtr<Shader>, EngineString> pairs;
    if constexpr (!TransferFunction::IsReading())
        for (const auto& entry : m_ObjectToName)
            pairs.Append(PPtr<Shader>(entry.first), entry.second);
    transfer.Transfer(pairs, "m_ObjectToName");
    if constexpr (TransferFunction::IsReading())
    {
        m_ObjectToName.clear();
        // Of two entries of one id the first read wins.
        for (const auto& pair : pairs)
            m_ObjectToName.emplace(pair.key.GetInstanceID(), EngineString(pair.value, kMemManager));
        RebuildIndex();
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Remapped ids replace the old ones; the name index is left as it was.
        SortedFlatMap<int32_t, EngineString> remapped(kMemManager);
        // Two old ids may remap to the same new one; the map then holds a single entry for them.
        // Find goes on resolving the old ids until RebuildIndex is called.
        for (const auto& pair : pairs)
            remapped.emplace(pair.key.GetInstanceID(), pair.value);
        m_ObjectToName = remapped;
    }
}

// ---------------------------------------------------------------------------------------------
// ScriptMapper

const TypeRecord* ScriptMapper::GetTypeRecord()
{
    return &kTypeRecordScriptMapper;
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    // The switch is transferred after the table, so a read under this flag is gated by the value
    // the object already had, not by the one in the data. It must match the writer's value or the
    // data is read out of step. With the switch off, a read leaves the present table untouched.
    if ((transfer.GetFlags() & kSkipShadersUnlessPreloaded) == 0 || m_PreloadShaders)
        transfer.Transfer(m_Shaders, "m_Shaders");
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

// The body of Transfer is visible only in this source file, so other files that call it with one
// of the types below link against these instances.
IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)
template void ScriptMapper::Transfer(StreamWriteTransfer& transfer);
template void ScriptMapper::Transfer(StreamWriteTransferSwapped& transfer);
template void ScriptMapper::Transfer(TypeTreeBuildTransfer& transfer);

// Runs only after the name itself gave no shader, so a shader registered under an old name such as
// "Specular" takes precedence over the replacement.
Shader* ScriptMapper::LookUpLegacyShader(const EngineString& name) const
{
    const char* replacement = FindLegacyShaderName(name.c_str());
    if (replacement == nullptr)
        return nullptr;
    // Goes to Find and not back to LookUpShader, so a replacement can never start another legacy
    // lookup.
    return m_Shaders.Find(EngineString(replacement, kMemTempAlloc));
}

// Registers the name the shader has at this moment; after a rename it must be added again to be
// found under the new name.
void ScriptMapper::AddShader(Shader& shader)
{
    m_Shaders.Add(shader.GetInstanceID(), shader.GetShaderName());
}

// The id is not resolved here, so it may name nothing yet; Find passes over it for as long as it
// does not resolve to a shader.
void ScriptMapper::AddNamedShader(const EngineString& name, int32_t id)
{
    m_Shaders.Add(id, name);
}

// The manager must already be in its slot, because the pointer is dereferenced unchecked. Code
// that can run without it should use GetScriptMapperOrNull, as FindDependencyShader does.
ScriptMapper& GetScriptMapper()
{
    return *GetScriptMapperOrNull();
}

ScriptMapper* GetScriptMapperOrNull()
{
    return GetManagerAs<ScriptMapper>(kManagerScriptMapper);
}

// The list-only mode leaves shaderIds unchanged and returns the first match in list order, without
// the hidden-shader tie-break. The other mode may add one entry to the list.
Shader* FindDependencyShader(const EngineString& name, dynamic_array<PPtr<Shader>>& shaderIds, bool searchListOnly)
{
    Shader* found = nullptr;
    if (searchListOnly)
    {
        const char* replacement = FindLegacyShaderName(name.c_str());
        for (const PPtr<Shader>& id : shaderIds)
        {
            if (id.IsNull())
                continue;
            Shader* shader = ResolveShader(id.GetInstanceID());
            if (shader == nullptr)
                continue;
            const EngineString& shaderName = shader->GetShaderName();
            // The name and its replacement rank equally here, unlike in LookUpShader. Searching
            // for "VertexLit" in a list holding "Legacy Shaders/VertexLit" and then "VertexLit"
            // returns the first of them.
            if (SameBytes(shaderName, name.c_str()) || (replacement != nullptr && SameBytes(shaderName, replacement)))
            {
                found = shader;
                break;
            }
        }
        return found;
    }
    ScriptMapper* mapper = GetScriptMapperOrNull();
    found = mapper != nullptr ? mapper->LookUpShader(name) : nullptr;
    if (found == nullptr)
        return nullptr;
    const PPtr<Shader> id(found->GetInstanceID());
    // The comparison is by id, so an old name and its replacement that lead to the same shader add
    // it once, and repeating a lookup does not grow the list.
    if (std::find(shaderIds.begin(), shaderIds.end(), id) == shaderIds.end())
        shaderIds.push_back(id);
    return found;
}
