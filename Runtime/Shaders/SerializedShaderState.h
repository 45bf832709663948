// The serialized render state of a pass (SerializedShaderState and its value records), the tag
// map shared by passes, subshaders and state blocks, and the pair list the map transfers go
// through. Every state value is a constant or the name of a float property.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstdint>
#include <cstdio>
#include <map>

// The (key, value) pairs of a stored map in stored order, as the map transfers visit them. A key
// stored twice keeps its first value.
template<class Key, class Value>
class TransferPairList
{
public:
    struct Entry
    {
        Key key;
        Value value;
    };

    explicit TransferPairList(MemLabel label = kMemTempAlloc) : m_Entries(label) {}

    size_t size() const { return m_Entries.size(); }
    void clear() { m_Entries.clear(); }
    Entry* begin() { return m_Entries.begin(); }
    Entry* end() { return m_Entries.end(); }
    const Entry* begin() const { return m_Entries.begin(); }
    const Entry* end() const { return m_Entries.end(); }
    void Append(const Key& key, const Value& value) { m_Entries.push_back(Entry{key, value}); }
    Value& operator[](const Key& key)
    {
        for (Entry& entry : m_Entries)
            if (entry.key == key)
            {
                m_Discarded = Value();
                return m_Discarded;
            }
        m_Entries.push_back(Entry{key, Value()});
        return m_Entries.back().value;
    }

private:
    dynamic_array<Entry> m_Entries;
    Value m_Discarded{};
};

template<class Key, class Value>
struct SerializeTraits<TransferPairList<Key, Value>> : SerializeMapTraits<TransferPairList<Key, Value>, Key, Value>
{
};

// A small ordered map kept as a sorted array: the records that hold one live in growable arrays
// that move their elements as raw bytes, which a node-based map cannot survive.
template<class Key, class Value>
class SortedFlatMap
{
public:
    struct Entry
    {
        Key first;
        Value second;
    };

    SortedFlatMap() : m_Entries(kMemShader) {}
    explicit SortedFlatMap(MemLabel label) : m_Entries(label) {}

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    void clear() { m_Entries.clear(); }
    const Entry* begin() const { return m_Entries.begin(); }
    const Entry* end() const { return m_Entries.end(); }
    Entry* begin() { return m_Entries.begin(); }
    Entry* end() { return m_Entries.end(); }

    const Entry* find(const Key& key) const
    {
        const Entry* at = LowerBound(key);
        return at != end() && !(key < at->first) ? at : end();
    }
    // Inserts when absent; an existing entry keeps its value. True when inserted.
    bool emplace(const Key& key, const Value& value)
    {
        Entry* at = const_cast<Entry*>(LowerBound(key));
        if (at != end() && !(key < at->first))
            return false;
        m_Entries.insert(at, Entry{key, value});
        return true;
    }
    Value& operator[](const Key& key)
    {
        Entry* at = const_cast<Entry*>(LowerBound(key));
        if (at == end() || key < at->first)
            at = m_Entries.insert(at, Entry{key, Value()});
        return at->second;
    }
    bool operator==(const SortedFlatMap& other) const
    {
        if (size() != other.size())
            return false;
        for (size_t i = 0; i < size(); ++i)
            if (m_Entries[i].first != other.m_Entries[i].first || m_Entries[i].second != other.m_Entries[i].second)
                return false;
        return true;
    }

private:
    const Entry* LowerBound(const Key& key) const
    {
        const Entry* first = begin();
        size_t count = size();
        while (count > 0)
        {
            const size_t half = count / 2;
            if (first[half].first < key)
            {
                first += half + 1;
                count -= half + 1;
            }
            else
                count = half;
        }
        return first;
    }

    dynamic_array<Entry> m_Entries;
};

// Tag names and values are strings only in files; in memory an ordered map of their ids. Pairs go
// out and are applied in byte order of the names (of a name stored twice the first value counts),
// and a read adds to the map rather than replacing it.
struct SerializedTagMap
{
    SortedFlatMap<ShaderTagID, ShaderTagID> tags;

    static const char* GetTypeString() { return "SerializedTagMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPairList<EngineString, EngineString> pairs;
        if constexpr (!TransferFunction::IsReading())
        {
            std::map<EngineString, EngineString> byName;
            for (const auto& tag : tags)
                byName[GetShaderTagName(tag.first)] = GetShaderTagName(tag.second);
            for (const auto& entry : byName)
                pairs.Append(entry.first, entry.second);
        }
        transfer.Transfer(pairs, "tags");
        if constexpr (TransferFunction::IsReading())
        {
            std::map<EngineString, EngineString> byName;
            for (const auto& pair : pairs)
                byName.emplace(pair.key, pair.value);
            for (const auto& entry : byName)
                tags[GetShaderTagID(entry.first)] = GetShaderTagID(entry.second);
        }
    }
};

// A state value: the constant, unless the name is set, in which case the float property of that
// name supplies it when the state is evaluated. "<noninit>" is the stored name of "no property".
struct SerializedShaderFloatValue
{
    float val = 0.0f;
    FastPropertyName name;

    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float value) : val(value) {}

    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(val, "val");
        TransferPropertyName(transfer, name, "name");
    }

    // The name as a string; reading sets the handle from the text (a missing field keeps it).
    template<class TransferFunction>
    static void TransferPropertyName(TransferFunction& transfer, FastPropertyName& handle, const char* fieldName)
    {
        EngineString text(handle.GetName(), kMemTempAlloc);
        transfer.Transfer(text, fieldName);
        if constexpr (TransferFunction::IsReading())
            handle.InitFromName(text.c_str());
    }
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name;

    static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
        SerializedShaderFloatValue::TransferPropertyName(transfer, name, "name");
    }
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;

    static const char* GetTypeString() { return "SerializedStencilOp"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pass, "pass");
        transfer.Transfer(fail, "fail");
        transfer.Transfer(zFail, "zFail");
        transfer.Transfer(comp, "comp");
    }
};

struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1.0f};
    SerializedShaderFloatValue destBlend;
    SerializedShaderFloatValue srcBlendAlpha{1.0f};
    SerializedShaderFloatValue destBlendAlpha;
    SerializedShaderFloatValue blendOp;
    SerializedShaderFloatValue blendOpAlpha;
    SerializedShaderFloatValue colMask{15.0f};

    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
    }
};

inline constexpr int kMaxBlendRenderTargets = 8;

struct SerializedShaderState
{
    EngineString m_Name{kMemString};
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedShaderRTBlendState rtBlend[kMaxBlendRenderTargets];
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef;
    SerializedShaderFloatValue fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
    // Clear: render target 0's blending applies to every target.
    bool rtSeparateBlend = false;

    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Name, "m_Name");
        for (int i = 0; i < kMaxBlendRenderTargets; ++i)
        {
            char fieldName[16];
            snprintf(fieldName, sizeof(fieldName), "rtBlend%d", i);
            transfer.Transfer(rtBlend[i], fieldName);
        }
        transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
        transfer.Align();
        // The single-target layout kept its blending at the state level.
        if constexpr (requires { transfer.IsStoredVersion(1); })
        {
            if (transfer.IsStoredVersion(1))
            {
                rtBlend[0].Transfer(transfer);
                rtSeparateBlend = false;
            }
        }
        transfer.Transfer(zClip, "zClip");
        transfer.Transfer(zTest, "zTest");
        transfer.Transfer(zWrite, "zWrite");
        transfer.Transfer(culling, "culling");
        transfer.Transfer(offsetFactor, "offsetFactor");
        transfer.Transfer(offsetUnits, "offsetUnits");
        transfer.Transfer(alphaToMask, "alphaToMask");
        transfer.Transfer(stencilOp, "stencilOp");
        transfer.Transfer(stencilOpFront, "stencilOpFront");
        transfer.Transfer(stencilOpBack, "stencilOpBack");
        transfer.Transfer(stencilReadMask, "stencilReadMask");
        transfer.Transfer(stencilWriteMask, "stencilWriteMask");
        transfer.Transfer(stencilRef, "stencilRef");
        transfer.Transfer(fogStart, "fogStart");
        transfer.Transfer(fogEnd, "fogEnd");
        transfer.Transfer(fogDensity, "fogDensity");
        transfer.Transfer(fogColor, "fogColor");
        transfer.Transfer(fogMode, "fogMode");
        transfer.Transfer(gpuProgramID, "gpuProgramID");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
        transfer.Transfer(lighting, "lighting");
        transfer.Align();
    }
};
