// The sample serialized files: small classes transferred through the engine's own stream writer
// and type-tree builder, laid out by the serialized file writer for every format version.
#include "Tools/DataWriter/SampleFiles.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <cstdio>

namespace
{
struct SampleText
{
    EngineString m_Name;
    EngineString m_Script;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Script, "m_Script");
    }
};

// A stored object reference; files before format 14 keep 32-bit local ids in them too.
template<class PathID, const char* const& TypeName>
struct SampleReference
{
    int32_t m_FileID = 0;
    PathID m_PathID = 0;

    static const char* GetTypeString() { return TypeName; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID");
        transfer.Transfer(m_PathID, "m_PathID");
    }
};

const char* const kGameObjectReference = "PPtr<GameObject>";
const char* const kScriptReference = "PPtr<MonoScript>";

// Fixed-size fields before m_Script, so that formats without script types can find it.
template<class PathID>
struct SampleBehaviour
{
    SampleReference<PathID, kGameObjectReference> m_GameObject;
    uint8_t m_Enabled = 1;
    SampleReference<PathID, kScriptReference> m_Script;
    EngineString m_Name;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Name, "m_Name");
    }
};

struct SampleTexture
{
    EngineString m_Name;
    int32_t m_Width = 4;
    int32_t m_Height = 4;
    StreamingInfo m_StreamData;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
};

Hash128 SampleHash(uint8_t seed)
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return hash;
}

SerializedFileTypeEntry MakeType(const SerializedFileModel& model, int32_t persistentTypeID, TypeTree tree, uint8_t hashSeed)
{
    SerializedFileTypeEntry type;
    type.persistentTypeID = persistentTypeID;
    type.typeHash = SampleHash(hashSeed);
    if (model.formatVersion < 13 || model.hasTypeTrees)
        type.typeTree.emplace(std::move(tree));
    return type;
}

SerializedFileModel MakeBaseModel(int formatVersion, bool bigEndian, bool hasTypeTrees)
{
    SerializedFileModel model;
    model.formatVersion = formatVersion;
    model.bigEndian = bigEndian;
    model.hasTypeTrees = hasTypeTrees;
    model.userInformation = "sample";
    for (int i = 0; i < 2; ++i)
    {
        SerializedFileExternal external;
        external.guid = GUID(0x1000u + i, 0x2000u, 0x3000u, 0x4000u + i);
        external.type = i == 0 ? 2 : 3;
        external.pathName = kSampleExternalPaths[i];
        model.externals.push_back(external);
    }
    return model;
}

template<class PathID>
void AddBehaviour(SerializedFileModel& model)
{
    SampleBehaviour<PathID> behaviour;
    behaviour.m_GameObject.m_PathID = static_cast<PathID>(kSampleTextLocalID);
    behaviour.m_Script.m_FileID = kSampleScriptFileIndex;
    behaviour.m_Script.m_PathID = static_cast<PathID>(kSampleScriptLocalID);
    behaviour.m_Name = "Behaviour";

    // Before format 16 script types are stored under a negative id; the object names the class.
    SerializedFileTypeEntry type = MakeType(model, model.formatVersion < 16 ? -1 : 114, BuildTypeTree(behaviour, "MonoBehaviour"), 0x40);
    type.scriptIDHash = SampleHash(0x80);
    if (model.formatVersion >= 11)
        type.scriptTypeIndex = 0;
    model.types.push_back(std::move(type));
    AddTransferredObject(model, kSampleBehaviourLocalID, static_cast<int32_t>(model.types.size() - 1), behaviour);
    if (model.formatVersion >= 11)
        model.scriptTypes.push_back(SerializedFileScriptType{kSampleScriptFileIndex, kSampleScriptLocalID});
}

SerializedFileModel MakeGeneralSample(int formatVersion, bool bigEndian, bool hasTypeTrees)
{
    SerializedFileModel model = MakeBaseModel(formatVersion, bigEndian, hasTypeTrees);
    SampleText text;
    text.m_Name = "Notes";
    text.m_Script = "first line\nsecond line";
    model.types.push_back(MakeType(model, 49, BuildTypeTree(text, "TextAsset"), 0x10));
    AddTransferredObject(model, kSampleTextLocalID, 0, text);

    if (formatVersion >= 14)
        AddBehaviour<int64_t>(model);
    else
        AddBehaviour<int32_t>(model);

    text.m_Name = "More";
    text.m_Script = "";
    AddTransferredObject(model, formatVersion >= 14 ? kSampleWideLocalID : 3, 0, text);
    return model;
}

SerializedFileModel MakeResourceSample(const std::string& name)
{
    SerializedFileModel model = MakeBaseModel(17, false, true);
    SerializedFileResource resource;
    resource.name = CompanionResourcePath(name, kStreamedResourceExtension);
    for (int i = 0; i < 64; ++i)
        resource.bytes.push_back(static_cast<uint8_t>(i * 3));

    SampleTexture texture;
    texture.m_Name = "Checker";
    texture.m_StreamData.offset = 0;
    texture.m_StreamData.size = static_cast<uint32_t>(resource.bytes.size());
    texture.m_StreamData.path = resource.name.c_str();
    model.types.push_back(MakeType(model, 28, BuildTypeTree(texture, "Texture2D"), 0x20));
    AddTransferredObject(model, kSampleTextLocalID, 0, texture);
    model.resources.push_back(std::move(resource));
    return model;
}

std::string SampleName(int formatVersion, bool bigEndian, const char* suffix)
{
    char name[64];
    snprintf(name, sizeof(name), "format%02d-%s%s", formatVersion, bigEndian ? "be" : "le", suffix);
    return name;
}
} // namespace

std::vector<SampleFile> MakeSampleFiles()
{
    std::vector<SampleFile> samples;
    for (int version = kWriterOldestFormatVersion; version <= kWriterNewestFormatVersion; ++version)
    {
        for (bool bigEndian : {false, true})
            samples.push_back(SampleFile{SampleName(version, bigEndian, ""), MakeGeneralSample(version, bigEndian, true)});
    }
    samples.push_back(SampleFile{SampleName(13, false, "-notypetrees"), MakeGeneralSample(13, false, false)});
    samples.push_back(SampleFile{SampleName(17, false, "-notypetrees"), MakeGeneralSample(17, false, false)});
    samples.push_back(SampleFile{SampleName(17, true, "-notypetrees"), MakeGeneralSample(17, true, false)});
    std::string resourceName = SampleName(17, false, "-resource");
    samples.push_back(SampleFile{resourceName, MakeResourceSample(resourceName)});
    return samples;
}

bool WriteSampleFiles(const std::string& folder, std::string* error)
{
    for (const SampleFile& sample : MakeSampleFiles())
    {
        SerializedFileWriter writer(sample.model);
        if (!writer.WriteToPath(folder + "/" + sample.name))
        {
            if (error)
                *error = writer.GetError();
            return false;
        }
    }
    return true;
}
