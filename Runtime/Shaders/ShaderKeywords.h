// Shader keywords: the process-wide registry that interns keyword names into indices 0..255 (the
// built-in keywords first, so their indices are constants), and ShaderKeywordSet, the 256-bit set
// of keyword indices that variant selection compares.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

inline constexpr int kMaxShaderKeywords = 256;

// Fixed indices of the built-in keywords (registered first, in this order).
enum BuiltinShaderKeyword : uint32_t
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10,
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDynamicLightmapOn = 13,
    kKeywordLightmapShadowMixing = 14,
    kKeywordShadowsShadowmask = 15,
    kKeywordLightProbeSH = 16,
    kKeywordFogLinear = 17,
    kKeywordFogExp = 18,
    kKeywordFogExp2 = 19,
    kKeywordEmission = 20,
    kKeywordVertexLightOn = 21,
    kKeywordSoftParticlesOn = 22,
    kKeywordHDROn = 23,
    kKeywordLodFadePercentage = 24,
    kKeywordLodFadeCrossfade = 25,
    kKeywordInstancingOn = 26,
    kKeywordProceduralInstancingOn = 27,
    kKeywordSinglePassStereo = 28,
    kKeywordETC1ExternalAlpha = 29,
    kKeywordStereoInstancingOn = 30,
    kKeywordStereoMultiviewOn = 31,
    kKeywordEditorVisualization = 32,
    kBuiltinShaderKeywordCount = 33,
};

// The names of the built-in keywords, by index.
extern const char* const kBuiltinShaderKeywordNames[kBuiltinShaderKeywordCount];

struct ShaderKeywordSet
{
    static constexpr int kWordCount = 8;
    uint32_t words[kWordCount] = {};

    void Clear()
    {
        for (uint32_t& word : words)
            word = 0;
    }
    void Enable(uint32_t index) { words[(index / 32) % kWordCount] |= 1u << (index % 32); }
    void Disable(uint32_t index) { words[(index / 32) % kWordCount] &= ~(1u << (index % 32)); }
    bool IsEnabled(uint32_t index) const { return (words[(index / 32) % kWordCount] & (1u << (index % 32))) != 0; }
    void Union(const ShaderKeywordSet& other)
    {
        for (int i = 0; i < kWordCount; ++i)
            words[i] |= other.words[i];
    }
    bool IsEmpty() const
    {
        for (uint32_t word : words)
            if (word != 0)
                return false;
        return true;
    }
    int Count() const;

    bool operator==(const ShaderKeywordSet& other) const
    {
        for (int i = 0; i < kWordCount; ++i)
            if (words[i] != other.words[i])
                return false;
        return true;
    }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }

    // The set becomes exactly the keywords named in the space-separated text (new names register).
    static void FromString(const EngineString& text, ShaderKeywordSet& set);
    void FromString(const EngineString& text) { FromString(text, *this); }
    // The names of the set's keywords, sorted byte-wise (an unregistered index gives "").
    static void GetNames(const ShaderKeywordSet& set, dynamic_array<EngineString>& names);
    // The sorted names joined by single spaces (the stored "m_ShaderKeywords" form).
    static void ToString(const ShaderKeywordSet& set, EngineString& text);
};
static_assert(sizeof(ShaderKeywordSet) == 32, "ShaderKeywordSet is eight 32-bit words");

// The index of the name, registering it when new; 255 when the registry is full (reported once).
uint32_t GetOrCreateShaderKeyword(const char* name);
// The registered name of the index (valid until the registry is destroyed); "" when none has it.
const char* GetShaderKeywordName(uint32_t index);
// May be stale by the time it is used: read without the lock.
int GetShaderKeywordCount();
// A sorted copy of the names joined by single spaces.
void KeywordNamesToString(const dynamic_array<EngineString>& names, EngineString& text);

void InitializeShaderKeywords();
void CleanupShaderKeywords();
