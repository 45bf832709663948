// AudioClip objects and their resource bytes.
#include "Tools/DataWriter/AudioClipData.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Tools/DataWriter/TransferObjectData.h"

namespace
{
// Looks the resource up by exact name and appends an empty one when none matches. The reference
// points into model.resources, so it holds only until that vector next grows.
SerializedFileResource& ResourceNamed(SerializedFileModel& model, const std::string& name)
{
    for (SerializedFileResource& resource : model.resources)
        if (resource.name == name)
            return resource;
    model.resources.push_back(SerializedFileResource{name, {}});
    return model.resources.back();
}
}

// Compares persistent type IDs, so repeated calls give back the same index and a model gets one
// AudioClip entry however many clips are added.
int32_t AddAudioClipType(SerializedFileModel& model)
{
    for (size_t i = 0; i < model.types.size(); ++i)
        if (model.types[i].persistentTypeID == kTypeRecordAudioClip.persistentTypeID)
            return int32_t(i);
    // This clip holds no audio; it exists only to be handed to AddTransferredType and is cleaned
    // up before its destructor runs.
    AudioClip prototype(kMemBaseObject);
    const int32_t index = AddTransferredType(model, kTypeRecordAudioClip.persistentTypeID, prototype, "AudioClip");
    prototype.CleanupBeforeDestroy();
    return index;
}

void AddAudioClip(SerializedFileModel& model, int64_t localID, const AudioClipWriteDescription& description, const std::vector<uint8_t>& encoded,
    const std::string& resourceName, const std::string& resourcePath)
{
    const int32_t type = AddAudioClipType(model);
    SerializedFileResource& resource = ResourceNamed(model, resourceName);
    // Each clip's bytes start on a 16-byte boundary, as the builder lays resource files out.
    while (resource.bytes.size() % 16 != 0)
        resource.bytes.push_back(0);
    // Read after the padding and before the append, so it is the clip's first byte: a resource of
    // 100 bytes is padded to 112 and the clip starts at 112.
    const uint64_t offset = resource.bytes.size();
    resource.bytes.insert(resource.bytes.end(), encoded.begin(), encoded.end());

    AudioClip clip(kMemBaseObject);
    clip.SetName(description.name.c_str());
    clip.m_LoadType = description.loadType;
    clip.m_Channels = description.channels;
    clip.m_Frequency = description.frequency;
    clip.m_BitsPerSample = description.bitsPerSample;
    clip.m_Length = description.lengthSeconds;
    clip.m_IsTrackerFormat = description.isTrackerFormat;
    clip.m_Ambisonic = description.ambisonic;
    clip.m_SubsoundIndex = description.subsoundIndex;
    clip.m_PreloadAudioData = description.preloadAudioData;
    clip.m_LoadInBackground = description.loadInBackground;
    clip.m_Legacy3D = description.legacy3D;
    clip.m_CompressionFormat = description.compressionFormat;
    // The clip stores resourcePath, while the bytes were filed under resourceName. The two may
    // differ, but both must lead to the same resource.
    clip.m_Resource.m_Source = EngineString(resourcePath.c_str());
    clip.m_Resource.m_Offset = offset;
    clip.m_Resource.m_Size = encoded.size();
    AddTransferredObject(model, localID, type, clip);
    clip.CleanupBeforeDestroy();
}
