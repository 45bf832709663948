// ScriptMapper: the global manager (slot 4) that finds a Shader by its name. The table is read
// with the global managers; lookups fall back to a table of legacy shader names, and among shaders
// of one name a hidden built-in one never wins over another.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Shaders/SerializedShaderState.h"

#include <cstdint>

class Shader;

// Shaders and their names: one name per shader id, and the same pairs indexed by name (names in
// byte order, equal names in insertion order).
class NameToObjectMap
{
public:
    struct NameEntry
    {
        EngineString name;
        int32_t id;
    };

    NameToObjectMap() : m_ObjectToName(kMemManager), m_NameToObject(kMemManager), m_Slots(kMemManager) {}

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Add(int32_t id, const EngineString& name);
    // The resolvable shader that a lookup of the name picks, or null.
    Shader* Find(const EngineString& name) const;
    const SortedFlatMap<int32_t, EngineString>& GetObjectToName() const { return m_ObjectToName; }
    const dynamic_array<NameEntry>& GetNameToObject() const { return m_NameToObject; }
    void RebuildIndex();

private:
    // One slot per distinct name, open addressing: the name's hash, its run in m_NameToObject and
    // its length. A name of one shader keeps the shader its id last resolved to, good while the
    // instance-id map has had no removal since (kept by the main thread only, read atomically).
    struct NameSlot
    {
        uint64_t hash;
        uint32_t first;
        uint32_t count;
        uint32_t length;
        mutable uint32_t resolvedAtRemovals = 0;
        mutable Shader* resolved = nullptr;
    };

    void InsertIndex(int32_t id, const EngineString& name);
    void RebuildSlots();

    SortedFlatMap<int32_t, EngineString> m_ObjectToName;
    dynamic_array<NameEntry> m_NameToObject;
    // Lookups go through the slots so that a hit costs one hash and one name compare.
    dynamic_array<NameSlot> m_Slots;
};

class ScriptMapper : public GlobalGameManager
{
public:
    static constexpr uint32_t kSkipShadersUnlessPreloaded = 0x2000000;

    explicit ScriptMapper(MemLabel label) : GlobalGameManager(label) {}
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Shader* LookUpShader(const EngineString& name) const
    {
        Shader* shader = m_Shaders.Find(name);
        return shader != nullptr ? shader : LookUpLegacyShader(name);
    }
    void AddShader(Shader& shader);
    void AddNamedShader(const EngineString& name, int32_t id);
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }
    const NameToObjectMap& GetShaders() const { return m_Shaders; }

private:
    // An old name's replacement, looked up when the name itself is not found.
    Shader* LookUpLegacyShader(const EngineString& name) const;

    bool m_PreloadShaders = false;
    NameToObjectMap m_Shaders;
};

ScriptMapper& GetScriptMapper();
ScriptMapper* GetScriptMapperOrNull();

// The replacement of an old shader name, or null when the name is not an old one.
const char* FindLegacyShaderName(const char* name);

// The shader a parsed shader names as a dependency or fallback: with searchListOnly only among
// the given shaders (old names matching their replacements), else through the name map, the
// result then appended to the list when missing.
Shader* FindDependencyShader(const EngineString& name, dynamic_array<PPtr<Shader>>& shaderIds, bool searchListOnly);
