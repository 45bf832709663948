// The particle stored forms' transfers, their bytes and trees, and the fuzz seeds made from them.
#include "Tools/DataWriter/ParticleStoredForms.h"

#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Tools/DataWriter/TransferObjectData.h"

// Writes the gradient and main-settings layouts, pairs each form's bytes with its type tree, and
// packs such pairs into named fuzz seeds. MakeParticleStoredFormSeeds fills in sample objects and
// gives each to AddSeeds, which builds forms through MakeForm and lays them out through
// MakeParticleSeedBytes. A form's version selects its fields, and one Transfer serves both bytes
// and tree, so the two describe the same layout. The flag byte at the front of a seed must agree
// with the byte order the form was made in.
template<class TransferFunction>
void StoredMinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    if (version >= 2)
    {
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
    }
    else
    {
        // Version 1 keeps the field names but stores 8-bit colours, taken from separate members;
        // setting minColor or maxColor has no effect on it.
        transfer.Transfer(minColorWord, "minColor");
        transfer.Transfer(maxColorWord, "maxColor");
    }
    transfer.Transfer(maxGradient, "maxGradient");
    transfer.Transfer(minGradient, "minGradient");
}

template<class TransferFunction>
void StoredParticleMainState::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    transfer.Transfer(lengthInSec, "lengthInSec");
    transfer.Transfer(simulationSpeed, "simulationSpeed");
    transfer.Transfer(stopAction, "stopAction");
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(useUnscaledTime, "useUnscaledTime");
    transfer.Transfer(autoRandomSeed, "autoRandomSeed");
    transfer.Transfer(useRigidbodyForVelocity, "useRigidbodyForVelocity");
    // Six one-byte bools precede this, so the alignment comes once, after the whole run.
    transfer.Align();
    // The three version checks are independent. Version 3, for example, writes startDelay as a
    // curve, moveWithTransform as a bool and scalingMode; version 1 writes a float, a bool and no
    // scalingMode.
    if (version >= 2)
        transfer.Transfer(startDelay, "startDelay");
    else
        transfer.Transfer(startDelaySeconds, "startDelay");
    transfer.Align();
    if (version >= 5)
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    else
        transfer.Transfer(movesWithTransform, "moveWithTransform");
    // Needed for the bool of version 4 and earlier; the call is shared by both branches.
    transfer.Align();
    transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");
    if (version >= 2)
        transfer.Transfer(scalingMode, "scalingMode");
    transfer.Transfer(randomSeed, "randomSeed");
}

namespace
{
// Byte order affects only the bytes here; the tree is built without it, and gets its order later,
// when its blob is written.
template<class T>
ParticleStoredForm MakeForm(T& stored, bool bigEndian)
{
    ParticleStoredForm form{BuildTypeTree(stored, T::GetTypeString(), 0), TransferToBytes(stored, bigEndian, 0)};
    return form;
}

std::vector<uint8_t> Seed(uint8_t flags, const ParticleStoredForm& form, size_t truncateBy = 0)
{
    return MakeParticleSeedBytes(flags, form, truncateBy);
}

// Older layouts only read through their type trees: the stream reader knows the current one alone.
template<class T>
void AddSeeds(std::vector<ParticleStoredFormSeed>& seeds, const std::string& name, uint8_t form, T& stored, bool currentLayout)
{
    // A current layout yields six seeds: stream and tree in both byte orders, plus a truncated one
    // of each. An older layout yields three, all read through the tree.
    for (bool bigEndian : {false, true})
    {
        const ParticleStoredForm made = MakeForm(stored, bigEndian);
        const uint8_t order = bigEndian ? kParticleSeedBigEndian : 0;
        const std::string suffix = bigEndian ? "-be" : "-le";
        if (currentLayout)
            seeds.push_back({name + "-stream" + suffix, Seed(uint8_t(form | order), made)});
        // The flags combine by bits: a big-endian gradient read through its tree is 1 + 8 + 4 =
        // 13.
        seeds.push_back({name + "-tree" + suffix, Seed(uint8_t(form | order | kParticleSeedTypeTree), made)});
    }
    // The truncated seeds are little-endian only, so their flags leave the big-endian bit out.
    const ParticleStoredForm made = MakeForm(stored, false);
    if (currentLayout)
        seeds.push_back({name + "-stream-truncated", Seed(form, made, 6)});
    seeds.push_back({name + "-tree-truncated", Seed(uint8_t(form | kParticleSeedTypeTree), made, 6)});
}
} // namespace

// The order bit in flags sets only the blob's byte order; form.bytes is copied as it stands, so
// the caller must pass a form made in that same order.
std::vector<uint8_t> MakeParticleSeedBytes(uint8_t flags, const ParticleStoredForm& form, size_t truncateBy)
{
    std::vector<uint8_t> seed{flags};
    if ((flags & kParticleSeedTypeTree) != 0)
    {
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        form.tree.WriteBlob(blob, (flags & kParticleSeedBigEndian) != 0);
        seed.insert(seed.end(), blob.begin(), blob.end());
    }
    // Only the data is shortened, never the flag byte or the blob. Cutting 6 from 40 bytes leaves
    // 34, but when truncateBy is equal to or above the data's size nothing is cut, so the end
    // iterator cannot pass the beginning.
    seed.insert(seed.end(), form.bytes.begin(), form.bytes.end() - ptrdiff_t(truncateBy < form.bytes.size() ? truncateBy : 0));
    return seed;
}

ParticleStoredForm MakeParticleStoredForm(StoredMinMaxCurve& stored, bool bigEndian)
{
    return MakeForm(stored, bigEndian);
}

ParticleStoredForm MakeParticleStoredForm(StoredMinMaxGradient& stored, bool bigEndian)
{
    return MakeForm(stored, bigEndian);
}

ParticleStoredForm MakeParticleStoredForm(StoredParticleMainState& stored, bool bigEndian)
{
    return MakeForm(stored, bigEndian);
}

AnimationCurve MakeStoredCurve(const std::vector<Keyframe>& keys)
{
    AnimationCurve curve;
    // Assign takes a begin and end pointer; an empty vector gives an empty range.
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

// Five current layouts at six seeds and three older ones at three give 39 seeds in all. The names
// come from the strings passed here plus AddSeeds' suffixes, so each string has to differ for the
// names to stay unique.
std::vector<ParticleStoredFormSeed> MakeParticleStoredFormSeeds()
{
    std::vector<ParticleStoredFormSeed> seeds;

    StoredMinMaxCurve constant;
    constant.scalar = 3.0f;
    AddSeeds(seeds, "curve-scalar", kParticleSeedCurve, constant, true);
    StoredMinMaxCurve ramp;
    ramp.minMaxState = 2;
    ramp.scalar = 2.0f;
    ramp.maxCurve = MakeStoredCurve({Keyframe(0.0f, 0.0f, 0.0f, 1.0f), Keyframe(0.5f, 1.0f, 1.0f, -1.0f), Keyframe(1.0f, 0.0f, -1.0f, 0.0f)});
    ramp.minCurve = MakeStoredCurve({Keyframe(0.0f, 0.5f), Keyframe(1.0f, 0.25f)});
    AddSeeds(seeds, "curve-random-curves", kParticleSeedCurve, ramp, true);
    StoredMinMaxCurve legacy;
    legacy.version = 1;
    legacy.minMaxState = 3;
    legacy.scalar = 3.0f;
    // Version 1 writes no minScalar, so the two constants, 0.5 and 2, sit in the keys of flat
    // curves.
    legacy.minCurve = MakeStoredCurve({Keyframe(0.0f, 0.5f), Keyframe(1.0f, 0.5f)});
    legacy.maxCurve = MakeStoredCurve({Keyframe(0.0f, 2.0f), Keyframe(1.0f, 2.0f)});
    AddSeeds(seeds, "curve-version1", kParticleSeedCurve, legacy, false);

    StoredMinMaxGradient colors;
    colors.minMaxState = 2;
    colors.minColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    AddSeeds(seeds, "gradient-colors", kParticleSeedGradient, colors, true);
    StoredMinMaxGradient gradients;
    gradients.minMaxState = 3;
    const GradientColorKey keys[3] = {{ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 0.5f}, {ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    gradients.maxGradient.SetKeys(keys, 3, alphas, 2);
    // Takes only the first two colour keys of the shared array, so this gradient's last colour key
    // lies at 0.5 while its alpha keys run to 1.
    gradients.minGradient.SetKeys(keys, 2, alphas, 2);
    gradients.minGradient.m_Mode = kGradientModeFixed;
    AddSeeds(seeds, "gradient-gradients", kParticleSeedGradient, gradients, true);
    StoredMinMaxGradient legacyColors;
    legacyColors.version = 1;
    legacyColors.minMaxState = 2;
    // As a little-endian word this is the bytes 00 00 FF 80: red 0, green 0, blue 255, alpha 128.
    // The maximum stays at its default, all bits set.
    legacyColors.minColorWord.rgba = 0x80FF0000u;
    AddSeeds(seeds, "gradient-version1", kParticleSeedGradient, legacyColors, false);

    StoredParticleMainState current;
    // Each value set on this object differs from its default, so a field that is skipped or read
    // out of place shows up in the result.
    current.lengthInSec = 250000.0f;
    current.simulationSpeed = -2.0f;
    current.stopAction = 7;
    current.startDelay.minMaxState = 3;
    current.startDelay.minScalar = -1.0f;
    current.startDelay.scalar = 2.0f;
    current.randomSeed = 12345;
    AddSeeds(seeds, "main-current", kParticleSeedMainState, current, true);
    StoredParticleMainState older;
    older.version = 1;
    // Version 1 reads this float and the bool below; the startDelay curve and the integer
    // moveWithTransform are left out of its bytes.
    older.startDelaySeconds = 1.5f;
    older.movesWithTransform = false;
    older.randomSeed = 77;
    AddSeeds(seeds, "main-version1", kParticleSeedMainState, older, false);
    return seeds;
}

// The module forms (ParticleModuleStoredForms.cpp) hold gradients too.
INSTANTIATE_STORED_FORM_TRANSFERS(StoredMinMaxGradient)
INSTANTIATE_STORED_FORM_TRANSFERS(StoredParticleMainState)
