// AudioClip objects for data files: the clip's encoded bytes (WAV or Ogg Vorbis) appended to the
// companion resource file of the serialized file, and the clip itself written through its own
// Transfer with its m_Resource naming those bytes.
#pragma once

#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct AudioClipWriteDescription
{
    std::string name;
    int32_t loadType = 0;
    int32_t channels = 1;
    int32_t frequency = 44100;
    int32_t bitsPerSample = 16;
    float lengthSeconds = 0.0f;
    bool isTrackerFormat = false;
    bool ambisonic = false;
    int32_t subsoundIndex = 0;
    bool preloadAudioData = true;
    bool loadInBackground = false;
    bool legacy3D = false;
    // 0 PCM (a WAV file), 1 Vorbis, and any other value as given.
    int32_t compressionFormat = 0;
};

// The type entry of AudioClip (added once; its index).
int32_t AddAudioClipType(SerializedFileModel& model);
// Appends the encoded bytes to the resource file named resourceName (created when missing; 16-byte
// aligned starts), and an AudioClip object whose resource path is resourcePath, the path the
// player opens the bytes by.
void AddAudioClip(SerializedFileModel& model, int64_t localID, const AudioClipWriteDescription& description, const std::vector<uint8_t>& encoded,
    const std::string& resourceName, const std::string& resourcePath);
