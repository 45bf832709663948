// The "audioMixers" entries of a game description: mixers of named groups (the first is the
// master) and snapshots of group volumes, written with their groups and snapshots into
// "sharedassets0.assets" through the engine's transfers; sources name their output group as
// "<mixer>/<group>".
#pragma once

#include "Tools/DataBuilder/DataBuilderPhysics.h"

#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

class AudioMixerGroup;

// {"name": "Mixer", "groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"}],
//  "snapshots": [{"name": "Normal", "volumes": {"Music": -6.02}}], "exposed": {"MusicVolume": "Music"}};
// the first snapshot is the start snapshot.
struct AudioMixerDescription
{
    struct Group
    {
        std::string name;
        std::string parent;
    };
    struct Snapshot
    {
        std::string name;
        std::vector<std::pair<std::string, float>> volumes;
    };
    std::string name;
    std::vector<Group> groups;
    std::vector<Snapshot> snapshots;
    std::vector<std::pair<std::string, std::string>> exposed;
};

bool ReadAudioMixers(const rapidjson::Value& document, std::vector<AudioMixerDescription>& out, std::string& error);
// Makes each mixer with its groups and snapshots; every object made is appended to made.
bool MakeAudioMixers(const std::vector<AudioMixerDescription>& mixers, const BuilderObjectMaker& make, std::vector<Object*>& made, std::string& error);
// The group a source names as "<mixer>/<group>" among the mixers made, or null.
AudioMixerGroup* FindBuiltAudioMixerGroup(const std::string& path);
