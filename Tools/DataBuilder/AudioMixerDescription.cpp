// The data builder's audio mixers.
#include "Tools/DataBuilder/AudioMixerDescription.h"

#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerConstant.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixerSnapshot.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Tools/DataBuilder/DescriptionReading.h"
#include "Tools/DataWriter/AudioMixerData.h"

#include <cstring>

namespace
{
using namespace DescriptionReading;

// The index is a position in description order, with -1 for no match. While a mixer is being read,
// only the groups accepted so far are found, which is what enforces the parent order; once it is
// complete, the same index also addresses the parallel lists in MakeAudioMixers. An empty name
// gives -1, as reading refuses empty group names.
int GroupIndex(const AudioMixerDescription& mixer, const std::string& name)
{
    for (size_t g = 0; g < mixer.groups.size(); ++g)
        if (mixer.groups[g].name == name)
            return int(g);
    return -1;
}
}

// Groups are read before snapshots and exposed names because both of those are checked against the
// group list. Each mixer is appended only when complete, so after a failure out still holds the
// mixers before the bad one.
bool ReadAudioMixers(const JsonValue& document, std::vector<AudioMixerDescription>& out, std::string& error)
{
    out.clear();
    if (!document.HasMember("audioMixers"))
        return true;
    const JsonValue& mixers = document["audioMixers"];
    if (!mixers.IsArray())
        return Fail(error, "description.audioMixers", "expected an array");
    for (rapidjson::SizeType i = 0; i < mixers.Size(); ++i)
    {
        const JsonValue& entry = mixers[i];
        const std::string at = "description.audioMixers[" + std::to_string(i) + "]";
        if (!entry.IsObject())
            return Fail(error, at, "expected an object");
        AudioMixerDescription mixer;
        if (!ReadText(entry, "name", mixer.name, at, error))
            return false;
        // FindBuiltAudioMixerGroup splits a path at its first slash, so a slash in a mixer name
        // would cut it short. Group names may contain one: "Main/FX/Wet" means group "FX/Wet" of
        // mixer "Main".
        if (mixer.name.empty() || mixer.name.find('/') != std::string::npos)
            return Fail(error, at + ".name", "expected a name without a slash");
        // At least one group is required because MakeAudioMixers takes groups[0] as the master
        // without checking.
        if (!entry.HasMember("groups") || !entry["groups"].IsArray() || entry["groups"].Size() == 0)
            return Fail(error, at + ".groups", "expected an array of at least the master group");
        const JsonValue& groups = entry["groups"];
        for (rapidjson::SizeType g = 0; g < groups.Size(); ++g)
        {
            const std::string gat = at + ".groups[" + std::to_string(g) + "]";
            if (!groups[g].IsObject())
                return Fail(error, gat, "expected an object");
            AudioMixerDescription::Group group;
            if (!ReadText(groups[g], "name", group.name, gat, error) || !ReadText(groups[g], "parent", group.parent, gat, error))
                return false;
            // The group is not in the list yet, so a match means an earlier group with the same
            // name. Names are the only key for parents, volumes and exposed parameters.
            if (group.name.empty() || GroupIndex(mixer, group.name) >= 0)
                return Fail(error, gat + ".name", "expected a name no other group of the mixer has");
            // Parents come first, so the tree cannot loop.
            if (g == 0 ? !group.parent.empty() : GroupIndex(mixer, group.parent) < 0)
                return Fail(error, gat + ".parent", g == 0 ? "the master group has no parent" : "expected an earlier group of the mixer");
            // Appending after the parent check also refuses a group that names itself as its
            // parent.
            mixer.groups.push_back(group);
        }
        if (entry.HasMember("snapshots"))
        {
            const JsonValue& snapshots = entry["snapshots"];
            if (!snapshots.IsArray())
                return Fail(error, at + ".snapshots", "expected an array");
            for (rapidjson::SizeType s = 0; s < snapshots.Size(); ++s)
            {
                const std::string sat = at + ".snapshots[" + std::to_string(s) + "]";
                if (!snapshots[s].IsObject())
                    return Fail(error, sat, "expected an object");
                AudioMixerDescription::Snapshot snapshot;
                if (!ReadText(snapshots[s], "name", snapshot.name, sat, error))
                    return false;
                if (snapshot.name.empty())
                    return Fail(error, sat + ".name", "expected a name");
                if (snapshots[s].HasMember("volumes"))
                {
                    const JsonValue& volumes = snapshots[s]["volumes"];
                    if (!volumes.IsObject())
                        return Fail(error, sat + ".volumes", "expected an object of group names and dB");
                    for (auto it = volumes.MemberBegin(); it != volumes.MemberEnd(); ++it)
                    {
                        const std::string group = it->name.GetString();
                        // The order of the tests matters: rapidjson's GetDouble may be called only
                        // on a number, so IsNumber guards it. Both limits are allowed values, so
                        // -80 and 20 pass.
                        if (GroupIndex(mixer, group) < 0 || !it->value.IsNumber() || it->value.GetDouble() < -80.0 || it->value.GetDouble() > 20.0)
                            return Fail(error, sat + ".volumes." + group, "expected a group of the mixer with a level from -80 to 20 dB");
                        snapshot.volumes.push_back({group, float(it->value.GetDouble())});
                    }
                }
                mixer.snapshots.push_back(snapshot);
            }
        }
        // MakeAudioMixers starts the mixer on its first snapshot, so there must be one. This
        // covers a missing "snapshots" key as well as an empty array; the added snapshot lists no
        // volumes.
        if (mixer.snapshots.empty())
            mixer.snapshots.push_back({"Snapshot", {}});
        if (entry.HasMember("exposed"))
        {
            const JsonValue& exposed = entry["exposed"];
            if (!exposed.IsObject())
                return Fail(error, at + ".exposed", "expected an object of names and groups");
            // The key is the exposed name and the value is the group whose volume it controls.
            // Several names may point to the same group.
            for (auto it = exposed.MemberBegin(); it != exposed.MemberEnd(); ++it)
            {
                if (!it->value.IsString() || GroupIndex(mixer, it->value.GetString()) < 0)
                    return Fail(error, at + ".exposed." + it->name.GetString(), "expected a group of the mixer");
                mixer.exposed.push_back({it->name.GetString(), it->value.GetString()});
            }
        }
        // Output paths find a mixer by name, so two mixers with one name could not be told apart.
        for (const AudioMixerDescription& earlier : out)
            if (earlier.name == mixer.name)
                return Fail(error, at + ".name", "names another mixer already");
        out.push_back(mixer);
    }
    return true;
}

// Expects descriptions that passed ReadAudioMixers, since names are turned into indices here
// without further checks. Nothing is destroyed on failure: made then holds the objects created so
// far, and the caller decides what becomes of them.
bool MakeAudioMixers(const std::vector<AudioMixerDescription>& mixers, const BuilderObjectMaker& make, std::vector<Object*>& made, std::string& error)
{
    for (const AudioMixerDescription& description : mixers)
    {
        AudioMixer* mixer = static_cast<AudioMixer*>(make(AudioMixer::GetTypeRecord()));
        if (mixer == nullptr)
        {
            error = "the engine cannot make audio mixers";
            return false;
        }
        mixer->SetName(description.name.c_str());
        made.push_back(mixer);
        AudioMixerGraphDescription graph;
        // Kept in the order of description.groups, so a GroupIndex result can be used directly as
        // an index here and in graph.groups.
        std::vector<AudioMixerGroup*> groups;
        for (const AudioMixerDescription::Group& g : description.groups)
        {
            AudioMixerGroup* group = static_cast<AudioMixerGroup*>(make(AudioMixerGroup::GetTypeRecord()));
            if (group == nullptr)
            {
                error = "the engine cannot make audio mixer groups";
                return false;
            }
            group->SetName(g.name.c_str());
            // The objects refer to each other by instance ID: the group to its mixer here, a
            // parent to its children below.
            group->m_AudioMixer = PPtr<AudioMixer>(mixer->GetInstanceID());
            GenerateGUID(&group->m_GroupID);
            // The master has an empty parent name and gets -1. For Master followed by Music with
            // parent Master, Music gets 0 and is added to the children of groups[0]; the parent is
            // already there because it comes earlier in the description.
            const int parent = GroupIndex(description, g.parent);
            if (parent >= 0)
                groups[size_t(parent)]->m_Children.push_back(PPtr<AudioMixerGroup>(group->GetInstanceID()));
            // The graph entry carries the same GUID as the group object, which ties the two
            // together. The parent index is passed on as it is, so -1 marks the root.
            graph.groups.push_back({g.name, parent, false, false, false, group->m_GroupID});
            groups.push_back(group);
            made.push_back(group);
        }
        for (const AudioMixerDescription::Snapshot& s : description.snapshots)
        {
            AudioMixerSnapshot* snapshot = static_cast<AudioMixerSnapshot*>(make(AudioMixerSnapshot::GetTypeRecord()));
            if (snapshot == nullptr)
            {
                error = "the engine cannot make audio mixer snapshots";
                return false;
            }
            snapshot->SetName(s.name.c_str());
            snapshot->m_AudioMixer = PPtr<AudioMixer>(mixer->GetInstanceID());
            GenerateGUID(&snapshot->m_SnapshotID);
            // As with groups, the snapshot object and its graph entry share one GUID.
            AudioMixerGraphDescription::Snapshot values{s.name, {}, {}, snapshot->m_SnapshotID};
            // Converts a group name into the index of that group's volume value. The cast to
            // unsigned relies on reading having refused unknown groups, since -1 would become a
            // huge index.
            for (const auto& volume : s.volumes)
                values.values.push_back({AudioMixerGraphDescription::VolumeIndex(uint32_t(GroupIndex(description, volume.first))), volume.second});
            graph.snapshots.push_back(values);
            // Appended in step with graph.snapshots, so both lists have the same order.
            mixer->m_Snapshots.push_back(PPtr<AudioMixerSnapshot>(snapshot->GetInstanceID()));
            made.push_back(snapshot);
        }
        for (const auto& exposed : description.exposed)
            graph.exposed.push_back({exposed.first, AudioMixerGraphDescription::VolumeIndex(uint32_t(GroupIndex(description, exposed.second)))});
        // Both index 0 accesses rely on reading: it demands a group and supplies a snapshot when
        // none is given.
        mixer->m_MasterGroup = PPtr<AudioMixerGroup>(groups[0]->GetInstanceID());
        mixer->m_StartSnapshot = mixer->m_Snapshots[0];
        // Built last, when the graph has all its groups, snapshots and exposed names. The memory
        // comes from the mixer's own allocator, so the result belongs with this mixer.
        AudioMixerConstant* constant = BuildAudioMixerConstant(graph, mixer->GetBlobAllocator());
        if (constant == nullptr)
        {
            error = "audio mixer " + description.name + ": no memory for its graph";
            return false;
        }
        mixer->SetConstant(constant);
    }
    return true;
}

// Searches the live group objects, not the descriptions, so it finds nothing until MakeAudioMixers
// has run. A path without a slash gives null, just like an unknown name.
AudioMixerGroup* FindBuiltAudioMixerGroup(const std::string& path)
{
    const size_t slash = path.find('/');
    if (slash == std::string::npos)
        return nullptr;
    const std::string mixerName = path.substr(0, slash), groupName = path.substr(slash + 1);
    dynamic_array<Object*> groups(kMemTempAlloc);
    CollectObjectsOfType(AudioMixerGroup::GetTypeRecord(), groups, true);
    for (Object* object : groups)
    {
        AudioMixerGroup* group = static_cast<AudioMixerGroup*>(object);
        AudioMixer* mixer = group->GetAudioMixer();
        // Both names must match, because different mixers may use the same group name, such as
        // "Master". A group whose mixer cannot be resolved is skipped.
        if (mixer != nullptr && mixerName == mixer->GetName() && groupName == group->GetName())
            return group;
    }
    return nullptr;
}
