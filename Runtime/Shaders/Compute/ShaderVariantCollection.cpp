// ShaderVariantCollection: the sorted variant lists, keyword names to sets, and the stored form.
#include "Runtime/Shaders/Compute/ShaderVariantCollection.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace
{
    const bool s_ShaderVariantCollectionFunctions =
        SetEngineClassFunctions(kTypeRecordShaderVariantCollection, ShaderVariantCollection::Produce, sizeof(ShaderVariantCollection));

    constexpr uint32_t kHiddenCollectionFlags = 61;
}

bool VariantInfo::operator<(const VariantInfo& other) const
{
    if (passType != other.passType)
        return passType < other.passType;
    for (int word = ShaderKeywordSet::kWordCount - 1; word >= 0; --word)
        if (keywords.words[word] != other.keywords.words[word])
            return keywords.words[word] < other.keywords.words[word];
    return false;
}

ShaderVariantMap::Entry* ShaderVariantMap::LowerBound(int32_t instanceID)
{
    return std::lower_bound(m_Entries.begin(), m_Entries.end(), instanceID,
        [](const Entry& entry, int32_t id) { return entry.key.GetInstanceID() < id; });
}

ShaderInfo* ShaderVariantMap::Find(int32_t instanceID)
{
    Entry* at = LowerBound(instanceID);
    return at != m_Entries.end() && at->key.GetInstanceID() == instanceID ? &at->value : nullptr;
}

ShaderInfo& ShaderVariantMap::FindOrInsert(int32_t instanceID)
{
    Entry* at = LowerBound(instanceID);
    if (at == m_Entries.end() || at->key.GetInstanceID() != instanceID)
        at = m_Entries.insert(at, Entry{PPtr<Shader>(instanceID), ShaderInfo()});
    return at->value;
}

ShaderInfo& ShaderVariantMap::operator[](const PPtr<Shader>& key)
{
    if (Find(key.GetInstanceID()) != nullptr)
    {
        m_Discarded = ShaderInfo();
        return m_Discarded;
    }
    return FindOrInsert(key.GetInstanceID());
}

void ShaderVariantMap::Sort()
{
    std::stable_sort(m_Entries.begin(), m_Entries.end(),
        [](const Entry& a, const Entry& b) { return a.key.GetInstanceID() < b.key.GetInstanceID(); });
}

ShaderKeywordSet KeywordSetFromNames(const EngineString* names, size_t count)
{
    ShaderKeywordSet set;
    const EngineString blanks(" \t", kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        const EngineString trimmed = Trim(names[i], blanks);
        if (!trimmed.empty())
            set.Enable(GetOrCreateShaderKeyword(trimmed.c_str()));
    }
    return set;
}

Object* ShaderVariantCollection::Produce(MemLabel label, ObjectCreationMode mode)
{
    void* memory = KavriMallocAligned(sizeof(ShaderVariantCollection), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) ShaderVariantCollection(label, mode) : nullptr;
}

const TypeRecord* ShaderVariantCollection::GetTypeRecord()
{
    return &kTypeRecordShaderVariantCollection;
}

ShaderVariantCollection::ShaderVariantCollection(MemLabel label, ObjectCreationMode)
    : NamedObject(label)
{
}

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Keys are references too: each is remapped, then the order is restored.
        for (ShaderVariantMap::Entry& entry : m_Shaders)
            transfer.Transfer(entry.key, "first");
        m_Shaders.Sort();
    }
    else
        transfer.Transfer(m_Shaders, "m_Shaders");
}

IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)

VariantInfo* ShaderVariantCollection::Search(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords, ShaderInfo** outInfo)
{
    *outInfo = nullptr;
    // One unsigned compare refuses negative pass types as well as those past the last.
    if (shader == nullptr || uint32_t(passType) >= uint32_t(kPassTypeCount))
        return nullptr;
    ShaderInfo* info = m_Shaders.Find(shader->GetInstanceID());
    if (info == nullptr)
        return nullptr;
    *outInfo = info;
    const VariantInfo wanted{keywords, passType};
    return std::lower_bound(info->variants.begin(), info->variants.end(), wanted);
}

bool ShaderVariantCollection::AddVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || uint32_t(passType) >= uint32_t(kPassTypeCount))
        return false;
    ShaderInfo& info = m_Shaders.FindOrInsert(shader->GetInstanceID());
    const VariantInfo wanted{keywords, passType};
    VariantInfo* at = std::lower_bound(info.variants.begin(), info.variants.end(), wanted);
    if (at != info.variants.end() && *at == wanted)
        return false;
    info.variants.entries.insert(at, wanted);
    m_IsWarmedUp = false;
    return true;
}

bool ShaderVariantCollection::RemoveVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    ShaderInfo* info = nullptr;
    VariantInfo* at = Search(shader, passType, keywords, &info);
    if (info == nullptr || at == info->variants.end() || *at != VariantInfo{keywords, passType})
        return false;
    info->variants.entries.erase(at);
    m_IsWarmedUp = false;
    return true;
}

bool ShaderVariantCollection::ContainsVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    ShaderInfo* info = nullptr;
    VariantInfo* at = Search(shader, passType, keywords, &info);
    return info != nullptr && at != info->variants.end() && *at == VariantInfo{keywords, passType};
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_IsWarmedUp = false;
}

int32_t ShaderVariantCollection::GetVariantCount() const
{
    int32_t count = 0;
    for (const ShaderVariantMap::Entry& entry : m_Shaders)
        count += int32_t(entry.value.variants.size());
    return count;
}

dynamic_array<Shader*> ShaderVariantCollection::GetShaders() const
{
    dynamic_array<Shader*> shaders(kMemTempAlloc);
    for (const ShaderVariantMap::Entry& entry : m_Shaders)
        shaders.push_back(entry.key.Get());
    return shaders;
}

bool ShaderVariantCollection::CollectKeywordSets(const Shader* shader, dynamic_array<ShaderKeywordSet>& sets)
{
    ShaderInfo* info = shader != nullptr ? m_Shaders.Find(shader->GetInstanceID()) : nullptr;
    if (info == nullptr)
        return false;
    const auto less = [](const ShaderKeywordSet& a, const ShaderKeywordSet& b) {
        for (int word = ShaderKeywordSet::kWordCount - 1; word >= 0; --word)
            if (a.words[word] != b.words[word])
                return a.words[word] < b.words[word];
        return false;
    };
    for (const VariantInfo& variant : info->variants)
    {
        ShaderKeywordSet* at = std::lower_bound(sets.begin(), sets.end(), variant.keywords, less);
        if (at == sets.end() || *at != variant.keywords)
            sets.insert(at, variant.keywords);
    }
    return true;
}

ShaderVariantCollection* CreateHiddenShaderVariantCollection()
{
    Object* object = ProduceObject(&kTypeRecordObject, &kTypeRecordShaderVariantCollection, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    object->Reset();
    object->OnLoaded();
    object->SetHideFlags(kHiddenCollectionFlags);
    return static_cast<ShaderVariantCollection*>(object);
}
