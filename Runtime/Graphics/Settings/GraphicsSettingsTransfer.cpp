// The stored form of GraphicsSettings (class version 12) in every transfer kind. The light flags
// are compared on reading so that lights recompute their colours only when a rule changed; data of
// class version 10 or older never turns them on.
#include "Runtime/Graphics/GraphicsSettings.h"

#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Compute/ShaderVariantCollection.h"
#include "Runtime/Shaders/Materials/Material.h"

#include <type_traits>

namespace
{
// A 32-bit "fixed_bitset": one word in a "data" array. A stored array of another length leaves
// the word as it was.
struct StoredBitset
{
    // Points at the owner's word and does not own it. An instance without a word transfers a 0 and
    // drops what it reads.
    uint32_t* word = nullptr;

    // Names the type in the stored tree, which differs from the name of this struct.
    static const char* GetTypeString() { return "fixed_bitset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        dynamic_array<uint32_t> words(kMemTempAlloc);
        // The word goes through a one-element list because the stored form is an array with a
        // count. After reading, the list may have another length, hence the size test below.
        words.push_back(word != nullptr ? *word : 0u);
        transfer.Transfer(words, "data");
        if (transfer.IsReading() && word != nullptr && words.size() == 1)
            *word = words[0];
    }
};

// Paired by index with the order table below: name i is stored for the record of type i in that
// table. A change to one table needs the same change in the other.
const char* const kStoredBuiltinShaderNames[kBuiltinShaderTypeCount] = {"m_Deferred", "m_DeferredReflections",
    "m_ScreenSpaceShadows", "m_LegacyDeferred", "m_DepthNormals", "m_MotionVectors", "m_LightHalo", "m_LensFlare"};
// Stored order and type numbers differ. Screen-space shadows are type 3 but stored at index 2, and
// legacy deferred is type 2 but stored at index 3. Looping over the type numbers instead would
// swap the two records in existing data.
const BuiltinShaderType kStoredBuiltinShaderOrder[kBuiltinShaderTypeCount] = {kBuiltinShaderDeferred,
    kBuiltinShaderDeferredReflections, kBuiltinShaderScreenSpaceShadows, kBuiltinShaderLegacyDeferred,
    kBuiltinShaderDepthNormals, kBuiltinShaderMotionVectors, kBuiltinShaderLightHalo, kBuiltinShaderLensFlare};
const char* const kStoredTierNames[kGraphicsTierCount] = {"m_TierSettings_Tier1", "m_TierSettings_Tier2", "m_TierSettings_Tier3"};
}

template<class TransferFunction>
void BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Shader, "m_Shader");
}

template<class TransferFunction>
void TierGraphicsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderingPath, "renderingPath");
    transfer.Transfer(hdrMode, "hdrMode");
    transfer.Transfer(realtimeGICPUUsage, "realtimeGICPUUsage");
    transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps");
    transfer.Transfer(prefer32BitShadowMaps, "prefer32BitShadowMaps");
    transfer.Transfer(enableLPPV, "enableLPPV");
    transfer.Transfer(useHDR, "useHDR");
    // Four one-byte flags fill four bytes, so the next record starts on a 4-byte boundary. With
    // another flag the padding from this call would be needed.
    transfer.Align();
}

template<class TransferFunction>
void PlatformShaderDefines::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(shaderPlatform, "shaderPlatform");
    const char* const names[kGraphicsTierCount] = {"defines_Tier1", "defines_Tier2", "defines_Tier3"};
    for (int i = 0; i < kGraphicsTierCount; ++i)
    {
        // The bitset is a view on the tier's word: when reading, its Transfer writes through the
        // pointer straight into defines[i], so nothing is copied back here.
        StoredBitset bitset{&defines[i]};
        transfer.Transfer(bitset, names[i]);
        transfer.Align();
    }
    transfer.Align();
}

// One layout serves all transfer kinds. The order of the calls is the order of the bytes in a
// stream, which carries no field names, so moving, adding or removing a field changes the format
// and makes existing streams unreadable. Only the light flags need different code for reading.
template<class TransferFunction>
void GraphicsSettings::TransferLayout(TransferFunction& transfer)
{
    // The GlobalGameManager base stores no fields.
    transfer.SetVersion(12);
    for (int i = 0; i < kBuiltinShaderTypeCount; ++i)
        transfer.Transfer(m_BuiltinShaders[kStoredBuiltinShaderOrder[i]], kStoredBuiltinShaderNames[i]);
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    transfer.Transfer(m_CustomRenderPipeline, "m_CustomRenderPipeline");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    transfer.Transfer(m_TransparencySortAxis, "m_TransparencySortAxis");
    for (int i = 0; i < kGraphicsTierCount; ++i)
        transfer.Transfer(m_TierSettings[i], kStoredTierNames[i]);
    transfer.Transfer(m_ShaderDefinesPerShaderCompiler, "m_ShaderDefinesPerShaderCompiler");
    // The readers take the flags through locals and setters, because a setter has to compare the
    // new value with the old one. Reading straight into the member would destroy the old value,
    // and lights would not be refreshed.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        bool linear = m_LightsUseLinearIntensity;
        // A field missing from the stored tree leaves the member alone and skips the setter, so it
        // causes no refresh.
        if (transfer.ReadPrimitiveField(linear, "m_LightsUseLinearIntensity", "bool"))
            SetLightsUseLinearIntensity(linear);
        bool temperature = m_LightsUseColorTemperature;
        if (transfer.ReadPrimitiveField(temperature, "m_LightsUseColorTemperature", "bool"))
            SetLightsUseColorTemperature(temperature);
        // Has to follow both reads, which would otherwise put the stored values back. Data of
        // version 10 with both flags true ends with both false; version 11 keeps them.
        if (transfer.IsStoredVersionAtMost(10))
        {
            m_LightsUseLinearIntensity = false;
            m_LightsUseColorTemperature = false;
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
    {
        // The stream has no names to look up, so both flags are always taken from their position,
        // and no version is tested here.
        bool linear = m_LightsUseLinearIntensity;
        transfer.Transfer(linear, "m_LightsUseLinearIntensity");
        SetLightsUseLinearIntensity(linear);
        bool temperature = m_LightsUseColorTemperature;
        transfer.Transfer(temperature, "m_LightsUseColorTemperature");
        SetLightsUseColorTemperature(temperature);
    }
    else
    {
        // Writing, building the type tree and remapping references pass the members directly. No
        // setter runs, so saving the settings does not refresh lights.
        transfer.Transfer(m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
        transfer.Transfer(m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
    }
}

// A template cannot be virtual, so there is one overload for each transfer kind, and each
// instantiates the shared layout. A new kind needs its own overload here.
void GraphicsSettings::VirtualTransfer(StreamWriteTransfer& transfer)
{
    TransferLayout(transfer);
}

void GraphicsSettings::VirtualTransfer(StreamReadTransfer& transfer)
{
    TransferLayout(transfer);
}

void GraphicsSettings::VirtualTransfer(PPtrRemapTransfer& transfer)
{
    TransferLayout(transfer);
}

void GraphicsSettings::VirtualTransfer(TypeTreeBuildTransfer& transfer)
{
    TransferLayout(transfer);
}

void GraphicsSettings::VirtualTransfer(TypeTreeReadTransfer& transfer)
{
    TransferLayout(transfer);
}
