// The main and emission modules' stored forms: their transfers, bytes and trees.
#include "Tools/DataWriter/ParticleModuleStoredForms.h"

#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Serialization/MathSerializeTraits.h"

// Writes the main and emission modules in their current and older layouts, and supplies the
// constant curve that the other module files use for their defaults. Each Transfer picks its
// fields by the version member, and the same call produces the type tree and the bytes. The
// emission module also imposes one version on its bursts, through the elements themselves and
// through a per-thread default that is changed only while the list is transferred.
StoredMinMaxCurve MakeConstantStoredCurve(float value)
{
    StoredMinMaxCurve curve;
    curve.scalar = curve.minScalar = value;
    return curve;
}

namespace
{
StoredMinMaxCurve Constant(float value)
{
    return MakeConstantStoredCurve(value);
}

template<class T>
ParticleStoredForm MakeModuleForm(T& stored, bool bigEndian)
{
    return MakeStoredModuleForm(stored, bigEndian);
}
} // namespace

// Sets the curve defaults only; startColor keeps those of its own type.
StoredInitialModule::StoredInitialModule()
    : startLifetime(Constant(5.0f))
    , startSpeed(Constant(5.0f))
    , startSize(Constant(1.0f))
    , startSizeY(Constant(1.0f))
    , startSizeZ(Constant(1.0f))
    , startRotationX(Constant(0.0f))
    , startRotationY(Constant(0.0f))
    , startRotation(Constant(0.0f))
    , gravityModifier(Constant(0.0f))
{
}

template<class TransferFunction>
void StoredInitialModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    // Leaving out the flag also leaves out its alignment, so the module then begins directly with
    // startLifetime.
    if (writeEnabled)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startSizeY, "startSizeY");
    transfer.Transfer(startSizeZ, "startSizeZ");
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    // The version 1 float goes straight after the two flags, before the alignment and not behind
    // it.
    if (version <= 1)
        transfer.Transfer(inheritVelocity, "inheritVelocity");
    transfer.Align();
    // Both branches use the same field name, but the type changes from float to curve with version
    // 3, so a reader has to go by the version or the tree.
    if (version <= 2)
        transfer.Transfer(gravityModifierFloat, "gravityModifier");
    else
        transfer.Transfer(gravityModifier, "gravityModifier");
}

// One value per thread, so forms built on different threads don't disturb each other's burst
// version.
thread_local int StoredEmissionBurst::defaultVersion = 2;

template<class TransferFunction>
void StoredEmissionBurst::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    transfer.Transfer(time, "time");
    // Version 2 has the count as a curve before cycleCount; version 1 has two integers at the end
    // instead.
    if (version >= 2)
        transfer.Transfer(countCurve, "countCurve");
    transfer.Transfer(cycleCount, "cycleCount");
    transfer.Transfer(repeatInterval, "repeatInterval");
    if (version <= 1)
    {
        transfer.Transfer(minCount, "minCount");
        transfer.Transfer(maxCount, "maxCount");
    }
}

// The single rate is stored only by version 2 and older, but gets its default regardless.
StoredEmissionModule::StoredEmissionModule() : rateOverTime(Constant(10.0f)), rateOverDistance(Constant(0.0f)), rate(Constant(10.0f)) {}

template<class TransferFunction>
void StoredEmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    transfer.Transfer(rateOverTime, "rateOverTime");
    transfer.Transfer(rateOverDistance, "rateOverDistance");
    // Written as the caller set it; it is not derived from the size of the list.
    transfer.Transfer(burstCount, "m_BurstCount");
    transfer.Align();
    // A burst made while the list is being described takes its version from this default, so it is
    // switched for the length of the transfer. With burstVersion 1 and the default left at 2, the
    // tree would show a curve that the bytes lack. It is put back afterwards so that later bursts
    // on this thread start as before.
    const int savedVersion = StoredEmissionBurst::defaultVersion;
    StoredEmissionBurst::defaultVersion = burstVersion;
    // Bursts the caller made earlier took the default of that time, so they are overwritten to
    // match the tree. This changes the caller's object.
    for (StoredEmissionBurst& burst : bursts)
        burst.version = burstVersion;
    transfer.Transfer(bursts, "m_Bursts");
    StoredEmissionBurst::defaultVersion = savedVersion;
    transfer.Align();
    // The older parts add up: version 2 writes this and the block below, version 3 only the block
    // below, version 4 neither.
    if (version <= 2)
    {
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(rate, "rate");
    }
    if (version <= 3)
    {
        const char* const cntNames[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        const char* const maxNames[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
        const char* const timeNames[4] = {"time0", "time1", "time2", "time3"};
        // Grouped by kind, not by burst: all four counts, then all four maxima, then all four
        // times.
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(cnt[i], cntNames[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(cntmax[i], maxNames[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(times[i], timeNames[i]);
    }
}

ParticleStoredForm MakeParticleStoredForm(StoredInitialModule& stored, bool bigEndian)
{
    return MakeModuleForm(stored, bigEndian);
}

ParticleStoredForm MakeParticleStoredForm(StoredEmissionModule& stored, bool bigEndian)
{
    return MakeModuleForm(stored, bigEndian);
}

// The burst is instantiated on its own account too, since its Transfer is likewise defined only
// here.
INSTANTIATE_STORED_FORM_TRANSFERS(StoredInitialModule)
INSTANTIATE_STORED_FORM_TRANSFERS(StoredEmissionBurst)
INSTANTIATE_STORED_FORM_TRANSFERS(StoredEmissionModule)
