// The particle renderer's stored forms and the seeds of its fuzzer.
#include "Tools/DataWriter/ParticleRendererStoredForms.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Tools/DataWriter/TransferObjectData.h"

// Writes the particle renderer's settings in the layout of their version and turns a range of such
// settings into fuzzer seeds. Transfer gives both the type tree and the bytes, so its call order
// is the stored layout. MakeParticleRendererSeeds fills in one settings object per case, and
// AddSeeds makes the form in both byte orders and packs it as several named seeds. Version 4 marks
// the current layout, which alone also gets seeds without a type tree.
template<class TransferFunction>
void StoredParticleRendererSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    transfer.Transfer(renderMode, "m_RenderMode");
    transfer.Transfer(sortMode, "m_SortMode");
    transfer.Transfer(minParticleSize, "m_MinParticleSize");
    transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(velocityScale, "m_VelocityScale");
    transfer.Transfer(lengthScale, "m_LengthScale");
    transfer.Transfer(sortingFudge, "m_SortingFudge");
    transfer.Transfer(normalDirection, "m_NormalDirection");
    transfer.Transfer(renderAlignment, "m_RenderAlignment");
    // The pivot is an array in the settings but one vector field in the stored form. The local is
    // never copied back, so this Transfer suits writing and describing, not reading into the
    // settings.
    Vector3f pivotValue(pivot[0], pivot[1], pivot[2]);
    transfer.Transfer(pivotValue, "m_Pivot");
    transfer.Transfer(useCustomVertexStreams, "m_UseCustomVertexStreams");
    transfer.Align();
    // Version 3 and later store a list of stream ids, older ones a bit mask in the same place.
    if (version >= 3)
    {
        // A copy that lives for this block only. The list is made of bytes, so a length such as 11
        // can end off the boundary, hence the alignment after it.
        dynamic_array<uint8_t> list(kMemTempAlloc);
        list.assign(vertexStreams.data(), vertexStreams.data() + vertexStreams.size());
        transfer.Transfer(list, "m_VertexStreams");
        transfer.Align();
    }
    else
        transfer.Transfer(vertexStreamMask, "m_VertexStreamMask");
    // Four fixed slots, written even when no mesh is set.
    static const char* const kNames[4] = {"m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(meshes[i], kNames[i]);
    if (version >= 4)
        transfer.Transfer(maskInteraction, "m_MaskInteraction");
}

namespace
{
// Older layouts only read through their type trees.
void AddSeeds(std::vector<ParticleStoredFormSeed>& seeds, const std::string& name, StoredParticleRendererSettings& stored)
{
    // Version 4 settings give six seeds: stream and tree in both byte orders, and one truncated
    // seed of each kind. Any other version gives three, all with a tree.
    const bool current = stored.version == 4;
    for (bool bigEndian : {false, true})
    {
        const ParticleStoredForm made = MakeParticleStoredForm(stored, bigEndian);
        // The seed carries its byte order as a flag, which must match the order the form was made
        // in.
        const uint8_t order = bigEndian ? kParticleSeedBigEndian : 0;
        const std::string suffix = bigEndian ? "-be" : "-le";
        if (current)
            seeds.push_back({name + "-stream" + suffix, MakeParticleSeedBytes(order, made)});
        seeds.push_back({name + "-tree" + suffix, MakeParticleSeedBytes(uint8_t(order | kParticleSeedTypeTree), made)});
    }
    // The truncated seeds come from the little-endian form only, so their flags leave out the
    // big-endian bit.
    const ParticleStoredForm made = MakeParticleStoredForm(stored, false);
    if (current)
        seeds.push_back({name + "-stream-truncated", MakeParticleSeedBytes(0, made, 6)});
    seeds.push_back({name + "-tree-truncated", MakeParticleSeedBytes(kParticleSeedTypeTree, made, 6)});
}
} // namespace

ParticleStoredForm MakeParticleStoredForm(StoredParticleRendererSettings& stored, bool bigEndian)
{
    ParticleStoredForm form{BuildTypeTree(stored, StoredParticleRendererSettings::GetTypeString(), 0), TransferToBytes(stored, bigEndian, 0)};
    return form;
}

// Each case starts from the default settings and changes only what it is about; the name given to
// AddSeeds becomes the start of each seed's name.
std::vector<ParticleStoredFormSeed> MakeParticleRendererSeeds()
{
    std::vector<ParticleStoredFormSeed> seeds;
    StoredParticleRendererSettings defaults;
    AddSeeds(seeds, "renderer-defaults", defaults);
    StoredParticleRendererSettings custom;
    custom.renderMode = 1;
    custom.sortMode = 1;
    custom.useCustomVertexStreams = true;
    custom.vertexStreams = {0, 1, 3, 4, 5, 8, 10, 19, 26, 41, 44};
    custom.maskInteraction = 2;
    // Gives the first mesh slot a reference with a file and a path id; the other three keep their
    // defaults.
    custom.meshes[0].fileID = 1;
    custom.meshes[0].pathID = 7;
    AddSeeds(seeds, "renderer-custom-streams", custom);
    StoredParticleRendererSettings longList;
    longList.useCustomVertexStreams = true;
    // Count first, then value: sixty entries that all repeat the id 10.
    longList.vertexStreams.assign(60, 10);
    longList.maskInteraction = 1;
    AddSeeds(seeds, "renderer-60-streams", longList);
    StoredParticleRendererSettings stretched;
    // From here on the versions are older than 4, so maskInteraction is not stored and no seed
    // without a tree is made.
    stretched.version = 3;
    stretched.renderMode = 1;
    stretched.pivot[0] = 2.0f;
    stretched.pivot[2] = -4.0f;
    AddSeeds(seeds, "renderer-version3-stretched", stretched);
    StoredParticleRendererSettings meshMode;
    meshMode.version = 3;
    meshMode.renderMode = 4;
    meshMode.renderAlignment = 0;
    AddSeeds(seeds, "renderer-version3-mesh", meshMode);
    StoredParticleRendererSettings mask;
    mask.version = 2;
    // 0x1B has bits 0, 1, 3 and 4 set; below version 3 the mask is written and the list is not.
    mask.vertexStreamMask = 0x1B;
    AddSeeds(seeds, "renderer-version2-mask", mask);
    StoredParticleRendererSettings oldMask;
    oldMask.version = 1;
    // The lowest 14 bits, all set.
    oldMask.vertexStreamMask = 0x3FFF;
    AddSeeds(seeds, "renderer-version1-mask", oldMask);
    return seeds;
}

// Transfer is a template defined in this file, so its instantiations have to be made here for
// other files to link to.
INSTANTIATE_STORED_FORM_TRANSFERS(StoredParticleRendererSettings)
