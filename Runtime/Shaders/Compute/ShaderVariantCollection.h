// ShaderVariantCollection: per shader, the variants (pass type and keyword set) a game wants
// ready before they are first drawn; scripts add, remove, test and count them, and files store
// them with the keyword sets as sorted keyword names.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

class DynamicGeometryBuffer;
class Shader;
class ShaderPass;
struct DynamicGeometryChunk;
struct PassPrograms;
struct ShaderPassContext;

struct VariantInfo
{
    ShaderKeywordSet keywords;
    int32_t passType = 0;

    static const char* GetTypeString() { return "VariantInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        EngineString text(kMemTempAlloc);
        ShaderKeywordSet::ToString(keywords, text);
        transfer.Transfer(text, "keywords");
        if constexpr (TransferFunction::IsReading())
            ShaderKeywordSet::FromString(text, keywords);
        transfer.Transfer(passType, "passType");
    }

    // By pass type, then by the keyword words as unsigned numbers from the last word down.
    bool operator<(const VariantInfo& other) const;
    bool operator==(const VariantInfo& other) const { return passType == other.passType && keywords == other.keywords; }
    bool operator!=(const VariantInfo& other) const { return !(*this == other); }
};

// The variants of one shader, sorted and free of duplicates; stored as a "set", and read in the
// stored order as it is.
struct ShaderVariantList
{
    dynamic_array<VariantInfo> entries{kMemShader};

    size_t size() const { return entries.size(); }
    void clear() { entries.clear(); }
    VariantInfo* begin() { return entries.begin(); }
    VariantInfo* end() { return entries.end(); }
    const VariantInfo* begin() const { return entries.begin(); }
    const VariantInfo* end() const { return entries.end(); }
    // The read's insert: appends.
    void insert(const VariantInfo& variant) { entries.push_back(variant); }
};

template<>
struct SerializeTraits<ShaderVariantList> : SerializeSetTraits<ShaderVariantList, VariantInfo>
{
};

struct ShaderInfo
{
    ShaderVariantList variants;

    static const char* GetTypeString() { return "ShaderInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(variants, "variants");
    }
};

// The collection's shaders ordered by instance id.
class ShaderVariantMap
{
public:
    struct Entry
    {
        PPtr<Shader> key;
        ShaderInfo value;
    };

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    void clear() { m_Entries.clear(); }
    Entry* begin() { return m_Entries.begin(); }
    Entry* end() { return m_Entries.end(); }
    const Entry* begin() const { return m_Entries.begin(); }
    const Entry* end() const { return m_Entries.end(); }

    // Null when the shader has no entry.
    ShaderInfo* Find(int32_t instanceID);
    // The entry of the shader, made empty when absent.
    ShaderInfo& FindOrInsert(int32_t instanceID);
    // The read's insert: a shader read before keeps its entry (the first one read wins), and the
    // value read again goes to a slot that is thrown away.
    ShaderInfo& operator[](const PPtr<Shader>& key);
    // Puts the entries back in instance-id order after their keys were rewritten.
    void Sort();

private:
    Entry* LowerBound(int32_t instanceID);

    dynamic_array<Entry> m_Entries{kMemShader};
    ShaderInfo m_Discarded;
};

template<>
struct SerializeTraits<ShaderVariantMap> : SerializeMapTraits<ShaderVariantMap, PPtr<Shader>, ShaderInfo>
{
};

// The keyword set of script keyword names: each name trimmed of spaces and tabs, blanks skipped,
// new names registered.
ShaderKeywordSet KeywordSetFromNames(const EngineString* names, size_t count);

class ShaderVariantCollection : public NamedObject
{
public:
    static constexpr int32_t kPassTypeCount = 15;

    ShaderVariantCollection(MemLabel label, ObjectCreationMode mode);
    static Object* Produce(MemLabel label, ObjectCreationMode mode);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // False for a null shader, a pass type outside 0..14 (negative ones too) or a variant that is
    // already there.
    bool AddVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords);
    bool RemoveVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords);
    bool ContainsVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords);
    void Clear();
    int32_t GetShaderCount() const { return int32_t(m_Shaders.size()); }
    int32_t GetVariantCount() const;
    bool IsWarmedUp() const { return m_IsWarmedUp; }
    void SetWarmedUp(bool warmedUp) { m_IsWarmedUp = warmedUp; }
    // Every entry's shader (null where it is missing), in instance-id order.
    dynamic_array<Shader*> GetShaders() const;
    // Adds the keyword sets of the shader's variants to the sorted vector; false without an entry.
    bool CollectKeywordSets(const Shader* shader, dynamic_array<ShaderKeywordSet>& sets);
    const ShaderVariantMap& GetShaderMap() const { return m_Shaders; }

    // Draws every listed variant once so that the device makes its programs before a frame first
    // needs them. Once: the collection counts as warmed up from the first call (even when
    // nothing could be drawn) until it is changed.
    void WarmUp();
    // Called for each normal pass the warm-up would draw, with the variant's keywords already in
    // the state (a copy of the global pass state).
    typedef void (*VariantPassFunction)(Shader* shader, int32_t subShaderIndex, ShaderPass* pass, const VariantInfo& variant,
        void* user1, void* user2, ShaderPassContext& state);
    // The warm-up's pass selection without drawing.
    void ForEachVariantPass(VariantPassFunction function, void* user1, void* user2);

private:
    // The position of the first variant not less than the one asked for, or null when the shader
    // has no entry (or the request is refused).
    VariantInfo* Search(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords, ShaderInfo** outInfo);

    ShaderVariantMap m_Shaders;
    bool m_IsWarmedUp = false;
};

// Every variant of every loaded shader drawn once (a pass or program shared by shaders once),
// then "Shader warmup: <n> shaders <n> combinations <t>s" on the console. Nothing on the null
// device.
void WarmupAllShaders();
// Applies the pass with the keywords in the state and draws the warm-up triangle; false when the
// pass could not be applied. The second form first puts the keyword set into the state.
bool WarmupShaderPass(Shader* shader, ShaderPass* pass, ShaderPassContext& state, DynamicGeometryBuffer& buffer,
    const DynamicGeometryChunk& chunk);
bool WarmupShaderPass(Shader* shader, ShaderPass* pass, ShaderPassContext& state, const ShaderKeywordSet& keywords,
    DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk);

// What warming up instanced variants needs from the instanced rendering above (installed by the
// render loops' instancing): whether the device makes programs per instancing batch size; the
// batch description of the applied stages with its instance capacity (-1 when they have no
// instancing layout); setting the device's batch size for the draws that follow (0 gives the
// device its own sizes back); and freeing the description. Without it instanced variants are
// drawn once like the others.
struct ShaderWarmupInstancing
{
    bool (*needsBatchSizePrograms)();
    void* (*createBatch)(const PassPrograms& stages, int32_t& capacity);
    void (*setBatchSize)(void* batch, int32_t size);
    void (*destroyBatch)(void* batch);
};
void SetShaderWarmupInstancing(const ShaderWarmupInstancing* instancing);
const ShaderWarmupInstancing* GetShaderWarmupInstancing();

// A run-time collection that is neither saved nor shown (hide flags 61).
ShaderVariantCollection* CreateHiddenShaderVariantCollection();
