// AudioMixerConstant: name hashes, lookups and the constant's allocation and release.
#include "Modules/Audio/Public/AudioMixerConstant.h"

#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>
#include <new>

// Creates and releases a mixer constant in a caller's allocator, and resolves GUIDs and names to
// positions in its arrays. GUID searches compare the GUIDs themselves, while snapshot and exposed
// parameter searches hash the given name once and compare hashes, a null name counting as an empty
// one. A group's index also selects its name in the packed name buffer, so names must be stored in
// group order; paths follow parent indices from there.
uint32_t AudioMixerNameHash(const char* name)
{
    return name != nullptr ? ComputeCRC32(name, std::strlen(name)) : ComputeCRC32("", 0);
}

AudioMixerConstant* CreateEmptyAudioMixerConstant(AnimationAllocator& allocator)
{
    // The record is constructed in place, so DestroyAudioMixerConstant has to run the destructor
    // by hand and return the memory to the same allocator.
    void* memory = allocator.Allocate(sizeof(AudioMixerConstant), 4);
    return memory != nullptr ? new (memory) AudioMixerConstant() : nullptr;
}

void DestroyAudioMixerConstant(AudioMixerConstant* constant, AnimationAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // These index lists are reached only through the effects array, so they go back before it
    // does. The null test skips the walk when a count is set but the array is missing.
    for (uint32_t i = 0; i < constant->effectCount && !constant->effects.IsNull(); ++i)
        allocator.Deallocate(constant->effects[i].parameterIndices.Get());
    for (uint32_t i = 0; i < constant->snapshotCount && !constant->snapshots.IsNull(); ++i)
    {
        const AudioMixerConstant::SnapshotConstant& snapshot = constant->snapshots[i];
        allocator.Deallocate(snapshot.values.Get());
        allocator.Deallocate(snapshot.transitionTypes.Get());
        allocator.Deallocate(snapshot.transitionIndices.Get());
    }
    allocator.Deallocate(constant->groups.Get());
    allocator.Deallocate(constant->groupGUIDs.Get());
    allocator.Deallocate(constant->effects.Get());
    allocator.Deallocate(constant->effectGUIDs.Get());
    allocator.Deallocate(constant->groupNameBuffer.Get());
    allocator.Deallocate(constant->snapshotNameBuffer.Get());
    allocator.Deallocate(constant->pluginEffectNameBuffer.Get());
    allocator.Deallocate(constant->snapshots.Get());
    allocator.Deallocate(constant->snapshotGUIDs.Get());
    allocator.Deallocate(constant->exposedParameterNames.Get());
    allocator.Deallocate(constant->exposedParameterIndices.Get());
    // The offset pointers read above live in the record itself, so it goes last.
    constant->~AudioMixerConstant();
    allocator.Deallocate(constant);
}

namespace
{
// Linear search; with duplicate GUIDs the lowest index wins.
int FindGUID(const OffsetPtr<GUID>& guids, uint32_t count, const GUID& guid)
{
    if (guids.IsNull())
        return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (guids[i] == guid)
            return int(i);
    return -1;
}
}

int FindAudioMixerGroupIndex(const AudioMixerConstant& constant, const GUID& guid)
{
    return FindGUID(constant.groupGUIDs, constant.groupCount, guid);
}

int FindAudioMixerEffectIndex(const AudioMixerConstant& constant, const GUID& guid)
{
    return FindGUID(constant.effectGUIDs, constant.effectCount, guid);
}

int FindAudioMixerSnapshotIndex(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = AudioMixerNameHash(name);
    // Equal hashes count as equal names, so colliding names resolve to the earlier snapshot.
    for (uint32_t i = 0; i < constant.snapshotCount && !constant.snapshots.IsNull(); ++i)
        if (constant.snapshots[i].nameHash == hash)
            return int(i);
    return -1;
}

int FindAudioMixerExposedParameterIndex(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = AudioMixerNameHash(name);
    for (uint32_t i = 0; i < constant.exposedParameterCount && !constant.exposedParameterNames.IsNull(); ++i)
        if (constant.exposedParameterNames[i] == hash)
            return int(i);
    return -1;
}

bool IsAudioMixerSnapshotIndexValid(const AudioMixerConstant& constant, int index)
{
    return index >= 0 && uint32_t(index) < constant.snapshotCount;
}

// Scans from the start, counting terminators, and returns a pointer into the buffer rather than a
// copy. In "Master\0Music\0Sfx\0" (17 bytes), index 1 skips the terminator at 6 and returns buffer
// + 7. An empty name still takes up an index.
const char* AudioMixerNameAt(const char* buffer, uint32_t size, uint32_t index)
{
    if (buffer == nullptr)
        return "";
    uint32_t start = 0;
    for (uint32_t name = 0; start < size; ++name)
    {
        uint32_t end = start;
        while (end < size && buffer[end] != '\0')
            ++end;
        // A last name without its terminator is not handed out: it would be read past the buffer.
        if (end == size)
            return "";
        if (name == index)
            return buffer + start;
        start = end + 1;
    }
    return "";
}

const char* GetAudioMixerGroupName(const AudioMixerConstant& constant, const GUID& guid)
{
    const int index = FindAudioMixerGroupIndex(constant, guid);
    if (index < 0)
        return "";
    return AudioMixerNameAt(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, uint32_t(index));
}

void GetAudioMixerGroupPath(const AudioMixerConstant& constant, const GUID& guid, char* out, size_t capacity)
{
    if (capacity == 0)
        return;
    out[0] = '\0';
    int index = FindAudioMixerGroupIndex(constant, guid);
    if (index < 0 || constant.groups.IsNull())
        return;
    // Collect the chain leaf first, then write it root first.
    uint32_t chain[64];
    uint32_t depth = 0;
    // A root's parent of -1 ends the climb, as does an index past the groups. The depth limits
    // stop a looping chain and keep writes inside the 64 entries.
    while (index >= 0 && uint32_t(index) < constant.groupCount && depth < 64 && depth <= constant.groupCount)
    {
        chain[depth++] = uint32_t(index);
        index = constant.groups[uint32_t(index)].parentConstantIndex;
    }
    size_t used = 0;
    for (uint32_t i = depth; i-- > 0;)
    {
        const char* name = AudioMixerNameAt(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, chain[i]);
        const size_t length = std::strlen(name);
        // Room is needed for the slash, the name and the terminator: after "/Master" (7 used),
        // "Sfx" needs a capacity of 12. With less, the path ends at the last whole name, still
        // terminated.
        if (used + 1 + length + 1 > capacity)
            break;
        out[used++] = '/';
        std::memcpy(out + used, name, length);
        used += length;
        out[used] = '\0';
    }
}
