// The stored form of QualitySettings (class version 5, level version 2) in every transfer kind,
// and the type-tree reader's conversion of data written by older versions.
#include "Runtime/Graphics/QualitySettings.h"

#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <type_traits>

// Moves quality settings in and out of their stored form, where the order of the Transfer and
// Align calls is the layout. TransferCurrentLayout gives one field list to the stream writer, the
// stream reader and the type-tree builder, so those three cannot drift apart. The type-tree reader
// repeats that list by hand, because its conversion of older data has to run between the fields. A
// field added to or removed from the class must therefore be changed in both places.
template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split");
    transfer.Transfer(shadowmaskMode, "shadowmaskMode");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", 1);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Transfer(resolutionScalingFixedDPIFactor, "resolutionScalingFixedDPIFactor");
    transfer.Align();
    // The stored-version queries are compiled for the type-tree reader alone; if constexpr drops
    // this block from the other instantiations, so their transfer classes need not offer these
    // functions.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Levels of version 1 kept a vertical-sync flag; without it the count stays as read.
        if (transfer.IsStoredVersionAtMost(1))
        {
            bool syncToVBL = false;
            if (transfer.ReadPrimitiveField(syncToVBL, "syncToVBL", "bool"))
                vSyncCount = syncToVBL ? 1 : 0;
        }
    }
}

namespace
{
template<class TransferFunction>
void TransferCurrentLayout(QualitySettings& settings, TransferFunction& transfer)
{
    // The GlobalGameManager base stores no fields.
    transfer.SetVersion(5);
    transfer.Transfer(settings.m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(settings.m_QualitySettings, "m_QualitySettings");
    transfer.Transfer(settings.m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

// Runs parallel to kOldLevelFields: index i is the same level in both tables, so "Fastest" became
// "Very Low" and "Fantastic" became "Ultra".
const char* const kCurrentLevelNames[kDefaultQualityLevelCount] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
// These are lookup keys into data of version 3 and below, not display text; changing one loses the
// match with that stored record.
const char* const kOldLevelFields[kDefaultQualityLevelCount] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
}

void QualitySettings::VirtualTransfer(StreamWriteTransfer& transfer)
{
    TransferCurrentLayout(*this, transfer);
}

void QualitySettings::VirtualTransfer(StreamReadTransfer& transfer)
{
    TransferCurrentLayout(*this, transfer);
}

// No object references.
void QualitySettings::VirtualTransfer(PPtrRemapTransfer&)
{
}

void QualitySettings::VirtualTransfer(TypeTreeBuildTransfer& transfer)
{
    TransferCurrentLayout(*this, transfer);
}

// The version checks are cumulative, newest first: data of version 2 passes through all three
// conversions, data of version 4 only through the first.
void QualitySettings::VirtualTransfer(TypeTreeReadTransfer& transfer)
{
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    if (transfer.IsStoredVersionAtMost(4))
    {
        // One default level per platform family; the player keeps the standalone one.
        int32_t standalone = 3;
        int32_t mobile = 2;
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
        transfer.Transfer(m_CurrentQuality, "m_EditorQuality");
        // Has to follow the m_EditorQuality read, which writes the same member: with 5 stored for
        // standalone and 1 for the editor, the result is 5.
        m_CurrentQuality = standalone;
        // The rename goes by count and position and does not look at the stored names; a list of
        // any other length keeps its own.
        if (m_QualitySettings.size() == kDefaultQualityLevelCount)
        {
            for (int i = 0; i < kDefaultQualityLevelCount; ++i)
                m_QualitySettings[i].name.Assign(kCurrentLevelNames[i]);
        }
    }
    if (transfer.IsStoredVersionAtMost(3))
    {
        // Six named records instead of a list.
        dynamic_array<QualitySetting> levels(GetMemoryLabel());
        // The defaults go in first, so that each record is read into an existing, fully
        // initialised level.
        for (int i = 0; i < kDefaultQualityLevelCount; ++i)
            levels.push_back(MakeDefaultQualityLevel(i));
        for (int i = 0; i < kDefaultQualityLevelCount; ++i)
            transfer.Transfer(levels[i], kOldLevelFields[i]);
        // Must come after the records are read, so that 0 replaces whatever projection the
        // defaults or the records supplied.
        if (transfer.IsStoredVersionAtMost(2))
        {
            for (QualitySetting& level : levels)
                level.shadowProjection = 0;
        }
        // Replaces the whole list, including names assigned in the version 4 step above.
        m_QualitySettings = levels;
    }
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}
