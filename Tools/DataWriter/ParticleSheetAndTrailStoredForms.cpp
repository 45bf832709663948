// The texture-sheet, sub-emitter, trail and trigger modules' stored forms: their transfers, bytes
// and trees.
#include "Tools/DataWriter/ParticleSheetAndTrailStoredForms.h"

#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Tools/DataWriter/ParticleModuleStoredForms.h"

// Describes the stored layouts of four particle modules and turns each into bytes plus a type
// tree. Each MakeParticleStoredForm overload passes its module to MakeStoredModuleForm, and the
// module's Transfer lists the fields in stored order for the stream writers and the tree builder
// alike. Only the sub-emitter module and its entries carry a version; the texture-sheet module
// varies through two write flags instead. The sub-emitter transfer also shares a thread-local
// default version with the entries it writes, and restores it afterwards.
StoredUVModule::StoredUVModule()
    : frameOverTime(MakeConstantStoredCurve(0.9999f))
    , startFrame(MakeConstantStoredCurve(0.0f))
{
    // One default entry, a reference with file and path 0, so the list is not empty unless a
    // caller clears it.
    sprites.push_back(StoredSpriteData());
}

template<class TransferFunction>
void StoredUVModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    transfer.Transfer(mode, "mode");
    transfer.Transfer(frameOverTime, "frameOverTime");
    transfer.Transfer(startFrame, "startFrame");
    transfer.Transfer(tilesX, "tilesX");
    transfer.Transfer(tilesY, "tilesY");
    transfer.Transfer(animationType, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    transfer.Transfer(flipU, "flipU");
    transfer.Transfer(flipV, "flipV");
    // The write flags are not stored themselves. Clearing one removes the field from bytes and
    // tree together, which differs from storing false or an empty list.
    if (writeRandomRow)
        transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
    if (writeSprites)
    {
        transfer.Transfer(sprites, "sprites");
        transfer.Align();
    }
}

// The initial value of each new entry's version, read by its member initialiser. Being
// thread-local, a temporary change on one thread does not reach entries made on another.
thread_local int StoredSubEmitterData::defaultVersion = 2;

template<class TransferFunction>
void StoredSubEmitterData::Transfer(TransferFunction& transfer)
{
    // The version number is all that changes here: versions 1 and 2 of an entry write the same
    // three fields.
    transfer.SetVersion(version);
    transfer.Transfer(emitter, "emitter");
    transfer.Transfer(type, "type");
    transfer.Transfer(properties, "properties");
}

StoredSubModule::StoredSubModule() {}

template<class TransferFunction>
void StoredSubModule::Transfer(TransferFunction& transfer)
{
    // The names follow the order of oldFields, two per kind: indices 0 and 1 are birth, 2 and 3
    // collision, 4 and 5 death.
    static const char* const kOldNames[6] = {
        "subEmitterBirth", "subEmitterBirth1", "subEmitterCollision", "subEmitterCollision1", "subEmitterDeath", "subEmitterDeath1",
    };
    transfer.SetVersion(version);
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    if (version >= 2)
    {
        const int saved = StoredSubEmitterData::defaultVersion;
        // An entry constructed while the list is being transferred takes its version from this
        // default, so it agrees with the entries already in the list.
        StoredSubEmitterData::defaultVersion = entryVersion;
        // Overwrites whatever version an entry had: with entryVersion 1, an entry made as version
        // 2 is written as 1 and stays 1 in the caller's object.
        for (StoredSubEmitterData& entry : subEmitters)
            entry.version = entryVersion;
        transfer.Transfer(subEmitters, "subEmitters");
        // Without the restore, entries created later on this thread would start with this module's
        // entryVersion.
        StoredSubEmitterData::defaultVersion = saved;
        transfer.Align();
    }
    else
    {
        // Version 1 ignores subEmitters and writes all six references, unset ones as file 0 and
        // path 0.
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(oldFields[i], kOldNames[i]);
    }
}

StoredTrailModule::StoredTrailModule()
    : lifetime(MakeConstantStoredCurve(1.0f))
    , widthOverTrail(MakeConstantStoredCurve(1.0f))
{
}

template<class TransferFunction>
void StoredTrailModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    transfer.Transfer(mode, "mode");
    transfer.Transfer(ratio, "ratio");
    transfer.Transfer(lifetime, "lifetime");
    transfer.Transfer(minVertexDistance, "minVertexDistance");
    transfer.Transfer(textureMode, "textureMode");
    transfer.Transfer(ribbonCount, "ribbonCount");
    transfer.Transfer(worldSpace, "worldSpace");
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(inheritParticleColor, "inheritParticleColor");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Transfer(splitSubEmitterRibbons, "splitSubEmitterRibbons");
    // Closes the run of seven bools with a single alignment before the gradient, which begins a
    // nested structure.
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    transfer.Transfer(widthOverTrail, "widthOverTrail");
    transfer.Transfer(colorOverTrail, "colorOverTrail");
}

template<class TransferFunction>
void StoredTriggerModule::Transfer(TransferFunction& transfer)
{
    static const char* const kSlotNames[6] = {
        "collisionShape0", "collisionShape1", "collisionShape2", "collisionShape3", "collisionShape4", "collisionShape5",
    };
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    // Six separately named fields, not an array, so no element count is written and unused slots
    // still take their place.
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(collisionShapes[i], kSlotNames[i]);
    transfer.Transfer(inside, "inside");
    transfer.Transfer(outside, "outside");
    transfer.Transfer(enter, "enter");
    transfer.Transfer(exit, "exit");
    transfer.Transfer(radiusScale, "radiusScale");
}

ParticleStoredForm MakeParticleStoredForm(StoredUVModule& stored, bool bigEndian)
{
    return MakeStoredModuleForm(stored, bigEndian);
}

ParticleStoredForm MakeParticleStoredForm(StoredSubModule& stored, bool bigEndian)
{
    return MakeStoredModuleForm(stored, bigEndian);
}

ParticleStoredForm MakeParticleStoredForm(StoredTrailModule& stored, bool bigEndian)
{
    return MakeStoredModuleForm(stored, bigEndian);
}

ParticleStoredForm MakeParticleStoredForm(StoredTriggerModule& stored, bool bigEndian)
{
    return MakeStoredModuleForm(stored, bigEndian);
}

// StoredSubEmitterData is listed although it has no form of its own here, because its transfer is
// also defined in this file. StoredSpriteData needs no line: its transfer is inline in the header.
INSTANTIATE_STORED_FORM_TRANSFERS(StoredUVModule)
INSTANTIATE_STORED_FORM_TRANSFERS(StoredSubEmitterData)
INSTANTIATE_STORED_FORM_TRANSFERS(StoredSubModule)
INSTANTIATE_STORED_FORM_TRANSFERS(StoredTrailModule)
INSTANTIATE_STORED_FORM_TRANSFERS(StoredTriggerModule)
