// The DSP graph: units and their connections, head insertion and removal, channel groups with
// their fader and mix units, and the calls of DSP, DSPConnection and ChannelGroup.
#include "KitInternal.h"

#include <cmath>
#include <cstdio>

namespace AudioKit
{
// A new unit knows its system and kind but is in no list and has no sample memory. Whoever creates
// it calls LinkUnit afterwards, and EnsureUnitBuffers allocates the buffers later.
DSPImpl::DSPImpl(SystemImpl* owner, UnitKind unitKind) : system(owner), kind(unitKind)
{
    // Zeroing leaves the callbacks null and the counts 0. Units of other kinds depend on this too,
    // since EnsureUnitBuffers and getInfo read description.channels whatever the kind.
    std::memset(&description, 0, sizeof(description));
    // The static_cast comes first so that the handle holds the address of the public DSP base.
    // Casting this directly would keep the DSPImpl address, which can differ from that of the
    // base.
    state.instance = reinterpret_cast<FMOD_DSP*>(static_cast<FMOD::DSP*>(this));
    state.plugindata = nullptr;
    name[0] = 0;
}

// Only the built-in effect is freed here, in the same memory category that createDSPByType uses
// for it. The sample buffers must already be gone: ReleaseUnit frees them before it deletes the
// unit.
DSPImpl::~DSPImpl()
{
    Delete(builtin, FMOD_MEMORY_DSP_CODEC);
}

// Pushes the unit on the front of the list, so the newest comes first. The unit must not be in the
// list already, because its old neighbours would keep pointing at it.
void SystemImpl::LinkUnit(DSPImpl* unit)
{
    unit->previous = nullptr;
    unit->next = units;
    if (units != nullptr)
        units->previous = unit;
    units = unit;
}

void SystemImpl::UnlinkUnit(DSPImpl* unit)
{
    // A unit without a previous one is either the first in the list or not linked at all.
    // Comparing with units tells the two apart, so an unlinked unit leaves the list as it is.
    if (unit->previous != nullptr)
        unit->previous->next = unit->next;
    else if (units == unit)
        units = unit->next;
    if (unit->next != nullptr)
        unit->next->previous = unit->previous;
    unit->next = nullptr;
    unit->previous = nullptr;
}

// Allocates on first need and returns at once when the buffers exist. Their size is not checked
// again, so after a change of block length or channel count FreeUnitBuffers has to run before this
// does.
bool SystemImpl::EnsureUnitBuffers(DSPImpl* unit)
{
    if (unit->buffer != nullptr)
        return true;
    // Generators may make more channels than the output has; the buffers hold the larger count.
    const int generatorChannels = unit->description.channels > outputChannels ? unit->description.channels : outputChannels;
    // With a block of 1024 frames, two output channels and a six-channel generator this gives 1024
    // * 6 = 6144 floats for each buffer.
    const size_t floats = size_t(blockLength) * size_t(generatorChannels);
    unit->buffer = static_cast<float*>(Allocate(floats * sizeof(float), FMOD_MEMORY_NORMAL));
    unit->inputBuffer = static_cast<float*>(Allocate(floats * sizeof(float), FMOD_MEMORY_NORMAL));
    // Only group mixes and reverb sends get an accumulator, so for the other kinds a null
    // accumulator is normal and must not count as a failure below.
    if (unit->kind == kUnitGroupMix || unit->kind == kUnitReverbSend)
        unit->accumulator = static_cast<float*>(Allocate(floats * sizeof(float), FMOD_MEMORY_NORMAL));
    const bool made = unit->buffer != nullptr && unit->inputBuffer != nullptr
        && (unit->accumulator != nullptr || (unit->kind != kUnitGroupMix && unit->kind != kUnitReverbSend));
    if (!made)
    {
        // It is all or nothing: a half-made set is freed again, because the test at the top takes
        // a non-null buffer as proof that the others exist too.
        FreeUnitBuffers(unit);
        return false;
    }
    std::memset(unit->buffer, 0, floats * sizeof(float));
    std::memset(unit->inputBuffer, 0, floats * sizeof(float));
    if (unit->accumulator != nullptr)
        std::memset(unit->accumulator, 0, floats * sizeof(float));
    // Both tick fields restart with the zeroed buffers, so no value from an earlier set of buffers
    // carries over.
    unit->tick = 0;
    unit->accumulatorTick = 0;
    return true;
}

void SystemImpl::FreeUnitBuffers(DSPImpl* unit)
{
    Free(unit->buffer, FMOD_MEMORY_NORMAL);
    Free(unit->inputBuffer, FMOD_MEMORY_NORMAL);
    Free(unit->accumulator, FMOD_MEMORY_NORMAL);
    // Clearing the pointers lets EnsureUnitBuffers see that it must allocate again, and keeps a
    // second call from freeing the same memory twice.
    unit->buffer = nullptr;
    unit->inputBuffer = nullptr;
    unit->accumulator = nullptr;
}

// Depth-first search along the outputs. A unit reaches itself, so Connect also refuses to join a
// unit to itself. The recursion ends because Connect never lets a loop into the graph; a unit that
// several paths lead to is visited once for each path.
bool SystemImpl::Reaches(DSPImpl* from, DSPImpl* target)
{
    if (from == target)
        return true;
    for (ConnectionImpl* connection : from->outputs)
        if (Reaches(connection->output, target))
            return true;
    return false;
}

// Makes one connection record and enters it in two lists, output->inputs and input->outputs, which
// must always agree. The receiving unit comes first in the arguments. A pair that is already
// connected gets a second, separate connection.
FMOD_RESULT SystemImpl::Connect(DSPImpl* output, DSPImpl* input, ConnectionImpl** connection, uint32_t position)
{
    // Cleared before the checks, so the caller holds null after any failure.
    if (connection != nullptr)
        *connection = nullptr;
    if (output == nullptr || input == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Data runs from input to output: a path from output back to input would be a loop.
    if (Reaches(output, input))
        return FMOD_ERR_DSP_CONNECTION;
    ConnectionImpl* made = New<ConnectionImpl>(FMOD_MEMORY_NORMAL);
    if (made == nullptr)
        return FMOD_ERR_MEMORY;
    made->input = input;
    made->output = output;
    // A position inside the list puts the connection there and keeps the order of the others:
    // position 1 in [a, b] gives [a, made, b]. A position at or past the end appends.
    const bool linked = position < output->inputs.Size() ? output->inputs.Insert(position, made) : output->inputs.Push(made);
    if (!linked)
    {
        Delete(made, FMOD_MEMORY_NORMAL);
        return FMOD_ERR_MEMORY;
    }
    if (!input->outputs.Push(made))
    {
        // The first list already holds the record, so it must come out before the delete or
        // output->inputs would keep a dangling pointer.
        output->inputs.Remove(made);
        Delete(made, FMOD_MEMORY_NORMAL);
        return FMOD_ERR_MEMORY;
    }
    if (connection != nullptr)
        *connection = made;
    return FMOD_OK;
}

// Takes the record out of both lists before freeing it. Any pointer to the connection, including
// one handed to the caller as a DSPConnection, is dead afterwards, so read its mix and place
// first.
void SystemImpl::Disconnect(ConnectionImpl* connection)
{
    connection->input->outputs.Remove(connection);
    connection->output->inputs.Remove(connection);
    Delete(connection, FMOD_MEMORY_NORMAL);
}

// Puts dsp between the old head and all that the old head fed. For a group with the chain mix,
// fader, parent mix, the result is mix, fader, dsp, parent mix, with dsp as the new head.
FMOD_RESULT SystemImpl::InsertAtHead(DSPImpl*& head, DSPImpl* dsp, FMOD::DSPConnection** connection)
{
    if (connection != nullptr)
        *connection = nullptr;
    // The unit is already where it should be. This counts as success, but connection stays null
    // because none was made.
    if (dsp == head)
        return FMOD_OK;
    // The group's own fader and mix are not caller-owned and cannot be moved, and neither can a
    // unit that is playing on a channel.
    if (!dsp->callerOwned || dsp->playingChannel != nullptr)
        return FMOD_ERR_DSP_CONNECTION;
    // A unit in use elsewhere leaves its old place first. With no connections left, nothing can
    // lead to it, so the loop check in Connect cannot refuse the moves below.
    if (!dsp->inputs.Empty() || !dsp->outputs.Empty())
        RemoveUnitFromChains(dsp);
    DSPImpl* previous = head;
    // The new unit takes over the old head's outputs, in their places among the outputs' inputs.
    while (!previous->outputs.Empty())
    {
        // Index 0 each time, because Disconnect shortens the list and the loop ends when it is
        // empty.
        ConnectionImpl* old = previous->outputs[0];
        DSPImpl* target = old->output;
        const float mix = old->mix;
        // The place must be found before Disconnect takes the record out of target's inputs.
        // Reusing it keeps the order of those inputs unchanged.
        const uint32_t place = uint32_t(target->inputs.Find(old));
        Disconnect(old);
        ConnectionImpl* moved = nullptr;
        if (Connect(target, dsp, &moved, place) != FMOD_OK)
            return FMOD_ERR_MEMORY;
        moved->mix = mix;
    }
    ConnectionImpl* made = nullptr;
    // Comes after the outputs have moved. Made earlier, this connection would be among the old
    // head's outputs and the loop above would try to move it as well.
    const FMOD_RESULT connected = Connect(dsp, previous, &made);
    if (connected != FMOD_OK)
        return connected;
    // head refers to the owner's own field, such as GroupImpl::head, so this assignment is what
    // makes getDSPHead report the new unit.
    head = dsp;
    if (connection != nullptr)
        *connection = made;
    return FMOD_OK;
}

// Takes the unit out of the graph by joining each of its inputs to each of its outputs. The unit
// itself stays allocated and in the unit list, ready to be inserted again.
void SystemImpl::RemoveUnitFromChains(DSPImpl* unit)
{
    // Its inputs join its outputs where it was, so a chain closes over the gap.
    DSPImpl* firstInput = unit->inputs.Empty() ? nullptr : unit->inputs[0]->input;
    while (!unit->outputs.Empty())
    {
        ConnectionImpl* out = unit->outputs[0];
        DSPImpl* target = out->output;
        const float mix = out->mix;
        uint32_t place = uint32_t(target->inputs.Find(out));
        Disconnect(out);
        // The unit's inputs are kept until all outputs are done, since each output needs the full
        // set. With target inputs [x, unit, y] and unit inputs [a, b], the result is [x, a, b, y].
        for (ConnectionImpl* in : unit->inputs)
        {
            ConnectionImpl* joined = nullptr;
            if (Connect(target, in->input, &joined, place) == FMOD_OK)
            {
                // The two gains in series become one: 0.5 into the unit and 0.8 out of it give a
                // joined mix of 0.4, so the level along the path stays the same.
                joined->mix = mix * in->mix;
                ++place;
            }
        }
    }
    while (!unit->inputs.Empty())
        Disconnect(unit->inputs[0]);
    // No head may go on pointing at a unit that has left its chain. It moves to the unit's first
    // input, noted before the connections were cut, or back to the group's fader if there was
    // none.
    for (GroupImpl* group = groups; group != nullptr; group = group->nextGroup)
        if (group->head == unit)
            group->head = firstInput != nullptr ? firstInput : group->fader;
    // The same for channels, with the channel's source as the fallback.
    for (int i = 0; i < channelCount; ++i)
        if (channels[i].head == unit)
            channels[i].head = firstInput != nullptr ? firstInput : channels[i].source;
}

// The order matters: the unit leaves the graph first, the plugin's release callback then runs
// while its state still exists, and only after that are the buffers, the list entry and the unit
// itself given up.
void SystemImpl::ReleaseUnit(DSPImpl* unit)
{
    RemoveUnitFromChains(unit);
    if (unit->kind == kUnitEffect && unit->description.release != nullptr)
        unit->description.release(&unit->state);
    FreeUnitBuffers(unit);
    UnlinkUnit(unit);
    Delete(unit, FMOD_MEMORY_NORMAL);
}

GroupImpl::GroupImpl(SystemImpl* owner, const char* groupName) : system(owner)
{
    CopyName(name, sizeof(name), groupName);
}

// Frees only the wave ring. The fader and mix units are not deleted here; DestroyGroup releases
// them before it deletes the group.
GroupImpl::~GroupImpl()
{
    Free(waveRing, FMOD_MEMORY_NORMAL);
}

// Builds a group whose mix unit collects the inputs and feeds the fader. The new group has no
// parent, so its output goes nowhere until Reparent connects it. On failure it returns null and
// leaves nothing in the lists.
GroupImpl* SystemImpl::CreateGroup(const char* name)
{
    GroupImpl* group = New<GroupImpl>(FMOD_MEMORY_NORMAL, this, name);
    if (group == nullptr)
        return nullptr;
    group->fader = New<DSPImpl>(FMOD_MEMORY_NORMAL, this, kUnitGroupFader);
    group->mix = New<DSPImpl>(FMOD_MEMORY_NORMAL, this, kUnitGroupMix);
    if (group->fader == nullptr || group->mix == nullptr)
    {
        Delete(group->fader, FMOD_MEMORY_NORMAL);
        Delete(group->mix, FMOD_MEMORY_NORMAL);
        Delete(group, FMOD_MEMORY_NORMAL);
        return nullptr;
    }
    group->fader->group = group;
    group->mix->group = group;
    CopyName(group->fader->name, sizeof(group->fader->name), "ChannelGroup");
    CopyName(group->mix->name, sizeof(group->mix->name), "ChannelGroup Mix");
    // The units are linked only once both exist, so the failure path above has no list entries to
    // undo.
    LinkUnit(group->fader);
    LinkUnit(group->mix);
    // Connect takes the receiver first: the data runs from the mix to the fader.
    if (Connect(group->fader, group->mix, nullptr) != FMOD_OK)
    {
        // The units are in the unit list by now, so they must come out before they are deleted.
        UnlinkUnit(group->fader);
        UnlinkUnit(group->mix);
        Delete(group->fader, FMOD_MEMORY_NORMAL);
        Delete(group->mix, FMOD_MEMORY_NORMAL);
        Delete(group, FMOD_MEMORY_NORMAL);
        return nullptr;
    }
    // The fader is the end of a fresh chain. Units added by addDSP go after it, and head moves on
    // to them.
    group->head = group->fader;
    group->previousGroup = nullptr;
    group->nextGroup = groups;
    if (groups != nullptr)
        groups->previousGroup = group;
    groups = group;
    return group;
}

// Moves the group's output from the old parent's mix to the new one. A null parent just detaches
// it. There is no return value: if the connection fails, group->parent stays null, and addGroup
// checks for that.
void SystemImpl::Reparent(GroupImpl* group, GroupImpl* parent)
{
    if (group->parent != nullptr)
    {
        // The head may feed other units as well, so only the connection to the parent's mix is
        // cut. The loop stops there because Disconnect has changed the list being walked.
        for (uint32_t i = 0; i < group->head->outputs.Size(); ++i)
            if (group->head->outputs[i]->output == group->parent->mix)
            {
                Disconnect(group->head->outputs[i]);
                break;
            }
        group->parent->children.Remove(group);
    }
    // Cleared before the new connection is tried, so a failure leaves the group without a parent
    // and not with a stale one.
    group->parent = nullptr;
    if (parent == nullptr)
        return;
    if (Connect(parent->mix, group->head, nullptr) == FMOD_OK)
    {
        group->parent = parent;
        parent->children.Push(group);
    }
}

// Children and channels pass to the master group. When the master itself is destroyed there is no
// adopter, and they are left without a group.
void SystemImpl::DestroyGroup(GroupImpl* group)
{
    GroupImpl* adopter = group == master ? nullptr : master;
    // Reparent takes the child out of this list, so index 0 is a new child each time until the
    // list is empty.
    while (!group->children.Empty())
        Reparent(group->children[0], adopter);
    for (int i = 0; i < channelCount; ++i)
    {
        ChannelImpl& channel = channels[i];
        if (channel.state == kChannelFree || channel.group != group)
            continue;
        // Only the link into this group's mix is cut; other outputs of the channel's head remain.
        for (uint32_t c = 0; c < channel.head->outputs.Size(); ++c)
            if (channel.head->outputs[c]->output == group->mix)
            {
                Disconnect(channel.head->outputs[c]);
                break;
            }
        channel.group = adopter;
        if (adopter != nullptr)
            Connect(adopter->mix, channel.head, nullptr);
    }
    Reparent(group, nullptr);
    // The caller's units in the group's chain stay the caller's, free of the group.
    while (group->head != group->fader)
        RemoveUnitFromChains(group->head);
    ReleaseUnit(group->fader);
    ReleaseUnit(group->mix);
    // The group must leave the list before it is deleted, because RemoveUnitFromChains follows
    // nextGroup through all groups.
    if (group->previousGroup != nullptr)
        group->previousGroup->nextGroup = group->nextGroup;
    else if (groups == group)
        groups = group->nextGroup;
    if (group->nextGroup != nullptr)
        group->nextGroup->previousGroup = group->previousGroup;
    Delete(group, FMOD_MEMORY_NORMAL);
}

namespace
{
// In-place radix-2 transform without scaling. count must be a power of two; getSpectrum sees to
// that and applies the scale itself.
void FourierTransform(float* real, float* imaginary, uint32_t count)
{
    // Puts the samples in bit-reversed order, which the passes below need. j is i with its bits
    // mirrored, counted up from the top bit: for count 8, i = 1, 2, 3 gives j = 4, 2, 6.
    for (uint32_t i = 1, j = 0; i < count; ++i)
    {
        uint32_t bit = count >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Each pair is swapped once, when i is the smaller index. Without the test the second
        // visit would swap it back.
        if (i < j)
        {
            std::swap(real[i], real[j]);
            std::swap(imaginary[i], imaginary[j]);
        }
    }
    // Each pass joins neighbouring transforms of half the length: first pairs, then fours, up to
    // count.
    for (uint32_t length = 2; length <= count; length <<= 1)
    {
        // The angle between neighbouring factors in this pass. For length 4 it is -pi/2, a step of
        // about (0, -1).
        const double angle = -2.0 * 3.14159265358979323846 / double(length);
        const float stepReal = float(std::cos(angle));
        const float stepImaginary = float(std::sin(angle));
        for (uint32_t start = 0; start < count; start += length)
        {
            float wReal = 1.0f;
            float wImaginary = 0.0f;
            for (uint32_t k = 0; k < length / 2; ++k)
            {
                const uint32_t a = start + k;
                const uint32_t b = a + length / 2;
                const float tReal = real[b] * wReal - imaginary[b] * wImaginary;
                const float tImaginary = real[b] * wImaginary + imaginary[b] * wReal;
                // The b half is written first because both halves need the old value at a.
                real[b] = real[a] - tReal;
                imaginary[b] = imaginary[a] - tImaginary;
                real[a] += tReal;
                imaginary[a] += tImaginary;
                // Held in a temporary because the next line still needs the old wReal.
                const float nextReal = wReal * stepReal - wImaginary * stepImaginary;
                wImaginary = wReal * stepImaginary + wImaginary * stepReal;
                wReal = nextReal;
            }
        }
    }
}

// x runs from 0 at the first sample to 1 at the last, so count must be at least 2. Hanning goes
// from 0 at the ends to nearly 1 in the middle, while Hamming starts at 0.08. Windows not listed
// weigh every sample 1.
float WindowWeight(FMOD_DSP_FFT_WINDOW window, uint32_t i, uint32_t count)
{
    const double x = double(i) / double(count - 1);
    const double pi = 3.14159265358979323846;
    switch (window)
    {
    case FMOD_DSP_FFT_WINDOW_TRIANGLE: return float(1.0 - std::fabs(2.0 * x - 1.0));
    case FMOD_DSP_FFT_WINDOW_HAMMING: return float(0.54 - 0.46 * std::cos(2.0 * pi * x));
    case FMOD_DSP_FFT_WINDOW_HANNING: return float(0.5 - 0.5 * std::cos(2.0 * pi * x));
    case FMOD_DSP_FFT_WINDOW_BLACKMAN: return float(0.42 - 0.5 * std::cos(2.0 * pi * x) + 0.08 * std::cos(4.0 * pi * x));
    case FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS:
        return float(0.35875 - 0.48829 * std::cos(2.0 * pi * x) + 0.14128 * std::cos(4.0 * pi * x) - 0.01168 * std::cos(6.0 * pi * x));
    default: return 1.0f;
    }
}

// The ring is allocated when wave data is first asked for, so other groups spend no memory on it.
// It starts zeroed, which means that the first request reads silence.
bool EnsureWaveRing(GroupImpl* group)
{
    if (group->waveRing != nullptr)
        return true;
    const int channels = group->system->outputChannels;
    group->waveRing = static_cast<float*>(Allocate(sizeof(float) * kWaveRingFrames * size_t(channels), FMOD_MEMORY_NORMAL));
    if (group->waveRing == nullptr)
        return false;
    std::memset(group->waveRing, 0, sizeof(float) * kWaveRingFrames * size_t(channels));
    // The channel count is kept with the ring because the interleaved layout depends on it;
    // ReadWaveRing uses this value to find a sample.
    group->waveChannels = channels;
    group->waveWrite = 0;
    return true;
}

// The last count frames of one channel of the group's output, oldest first.
void ReadWaveRing(const GroupImpl* group, int channel, uint32_t count, float* out)
{
    // waveWrite is one past the newest frame. Adding the ring size first keeps the unsigned
    // subtraction from wrapping, as long as count is no larger than the ring. In a ring of 16 with
    // waveWrite 3 and count 5, start is 14 and the frames read are 14, 15, 0, 1, 2.
    const uint32_t start = (group->waveWrite + kWaveRingFrames - count) % kWaveRingFrames;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = group->waveRing[((start + i) % kWaveRingFrames) * uint32_t(group->waveChannels) + uint32_t(channel)];
}

bool IsPowerOfTwo(int value)
{
    // A power of two has a single bit set, and subtracting 1 clears it: 64 & 63 is 0, but 96 & 95
    // is 64. Zero and negative values are ruled out first.
    return value > 0 && (value & (value - 1)) == 0;
}
}
}

using namespace AudioKit;

// Holds the system's lock to the end of the enclosing scope. The mutex is recursive, so a callback
// run under the lock can call back into these methods on the same thread without deadlock.
#define KIT_LOCK(object) std::lock_guard<std::recursive_mutex> kitLock((object)->system->lock)

// ---- DSP ----

FMOD_RESULT FMOD::DSP::release()
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    // Units that belong to a group, such as its fader and mix, go away with the group and are
    // refused here.
    if (!self->callerOwned)
        return FMOD_ERR_INVALID_HANDLE;
    if (self->playingChannel != nullptr)
    {
        // Copied first, so the lines below do not depend on playingChannel keeping its value
        // through EndChannel. Both sides then drop their pointers, since the unit is about to be
        // deleted.
        ChannelImpl* channel = self->playingChannel;
        if (channel->state == kChannelPlaying)
            self->system->EndChannel(*channel);
        channel->generator = nullptr;
        self->playingChannel = nullptr;
    }
    if (self->reverb != nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // The lock guard refers to the system's mutex and not to the unit, so it can still unlock
    // after the unit is gone.
    self->system->ReleaseUnit(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = Impl(this)->system;
    return FMOD_OK;
}

// This unit receives and target feeds it. The new input goes after the existing ones, and
// connection is set to null when Connect fails.
FMOD_RESULT FMOD::DSP::addInput(DSP* target, DSPConnection** connection)
{
    DSPImpl* self = Impl(this);
    if (target == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    ConnectionImpl* made = nullptr;
    const FMOD_RESULT result = self->system->Connect(self, Impl(target), &made);
    if (connection != nullptr)
        *connection = made;
    return result;
}

// Cuts the links between the two units in both directions, including repeated connections, and
// reports an error only if there were none.
FMOD_RESULT FMOD::DSP::disconnectFrom(DSP* target)
{
    DSPImpl* self = Impl(this);
    if (target == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    DSPImpl* other = Impl(target);
    bool found = false;
    // The index moves on only when nothing was removed, because after a removal another connection
    // takes the same place.
    for (uint32_t i = 0; i < self->inputs.Size();)
    {
        if (self->inputs[i]->input == other)
        {
            self->system->Disconnect(self->inputs[i]);
            found = true;
        }
        else
            ++i;
    }
    for (uint32_t i = 0; i < self->outputs.Size();)
    {
        if (self->outputs[i]->output == other)
        {
            self->system->Disconnect(self->outputs[i]);
            found = true;
        }
        else
            ++i;
    }
    return found ? FMOD_OK : FMOD_ERR_DSP_NOTFOUND;
}

// Unlike remove, this does not join the neighbours across the gap and does not change any group or
// channel head.
FMOD_RESULT FMOD::DSP::disconnectAll(bool inputs, bool outputs)
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    while (inputs && !self->inputs.Empty())
        self->system->Disconnect(self->inputs[0]);
    while (outputs && !self->outputs.Empty())
        self->system->Disconnect(self->outputs[0]);
    return FMOD_OK;
}

// Takes the unit out and closes the chain over the gap. The unit stays alive and can be added
// again or released.
FMOD_RESULT FMOD::DSP::remove()
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    if (!self->callerOwned)
        return FMOD_ERR_INVALID_HANDLE;
    self->system->RemoveUnitFromChains(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getNumInputs(int* numinputs)
{
    DSPImpl* self = Impl(this);
    if (numinputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    *numinputs = int(self->inputs.Size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getNumOutputs(int* numoutputs)
{
    DSPImpl* self = Impl(this);
    if (numoutputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    *numoutputs = int(self->outputs.Size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    // The sign is tested before the cast, since a negative index would become a large unsigned
    // number.
    if (index < 0 || uint32_t(index) >= self->inputs.Size())
        return FMOD_ERR_INVALID_PARAM;
    if (input != nullptr)
        *input = self->inputs[uint32_t(index)]->input;
    if (inputconnection != nullptr)
        *inputconnection = self->inputs[uint32_t(index)];
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    if (index < 0 || uint32_t(index) >= self->outputs.Size())
        return FMOD_ERR_INVALID_PARAM;
    if (output != nullptr)
        *output = self->outputs[uint32_t(index)]->output;
    if (outputconnection != nullptr)
        *outputconnection = self->outputs[uint32_t(index)];
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::setActive(bool active)
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    self->active = active;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getActive(bool* active)
{
    DSPImpl* self = Impl(this);
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    *active = self->active;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::setBypass(bool bypass)
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    self->bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getBypass(bool* bypass)
{
    DSPImpl* self = Impl(this);
    if (bypass == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    *bypass = self->bypass;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::setParameter(int index, float value)
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    if (self->kind == kUnitBuiltin)
    {
        // value == value is false only for NaN. It has to be refused here because both comparisons
        // in the clamp below are false for NaN and would let it through.
        if (index < 0 || index >= self->builtin->ParameterCount() || !(value == value))
            return FMOD_ERR_INVALID_PARAM;
        const FMOD_DSP_PARAMETERDESC& info = self->builtin->ParameterInfo(index);
        // Out-of-range values are clamped, not refused: with a range of 0 to 1, setting 1.5 stores
        // 1.
        self->builtin->SetParameter(index, value < info.min ? info.min : (value > info.max ? info.max : value));
        return FMOD_OK;
    }
    if (self->kind == kUnitEffect)
    {
        if (index < 0 || index >= self->description.numparameters)
            return FMOD_ERR_INVALID_PARAM;
        // A plugin gets the value as it is, with no clamping. If it has no setparameter callback,
        // the call succeeds without effect.
        return self->description.setparameter != nullptr ? self->description.setparameter(&self->state, index, value) : FMOD_OK;
    }
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT FMOD::DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    // The zeroed text and result are what the caller gets from a plugin that has no getparameter
    // callback.
    char text[32] = {};
    float result = 0.0f;
    if (self->kind == kUnitBuiltin)
    {
        if (index < 0 || index >= self->builtin->ParameterCount())
            return FMOD_ERR_INVALID_PARAM;
        result = self->builtin->GetParameter(index);
        std::snprintf(text, sizeof(text), "%.2f", double(result));
    }
    else if (self->kind == kUnitEffect)
    {
        if (index < 0 || index >= self->description.numparameters)
            return FMOD_ERR_INVALID_PARAM;
        if (self->description.getparameter != nullptr)
        {
            const FMOD_RESULT got = self->description.getparameter(&self->state, index, &result, text);
            // The callback may fill all 32 characters, so the last one is forced to zero before
            // the text is copied.
            text[sizeof(text) - 1] = 0;
            if (got != FMOD_OK)
                return got;
        }
    }
    else
        return FMOD_ERR_INVALID_PARAM;
    // The outputs are written only after every check has passed, so a failed call leaves the
    // caller's variables alone.
    if (value != nullptr)
        *value = result;
    if (valuestr != nullptr)
        CopyName(valuestr, valuestrlen, text);
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getNumParameters(int* numparams)
{
    DSPImpl* self = Impl(this);
    if (numparams == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    *numparams = self->kind == kUnitBuiltin ? self->builtin->ParameterCount() : (self->kind == kUnitEffect ? self->description.numparameters : 0);
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getParameterInfo(int index, char* name, char* label, char* description, int descriptionlen, float* min, float* max)
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    const FMOD_DSP_PARAMETERDESC* info = nullptr;
    if (self->kind == kUnitBuiltin && index >= 0 && index < self->builtin->ParameterCount())
        info = &self->builtin->ParameterInfo(index);
    else if (self->kind == kUnitEffect && index >= 0 && index < self->description.numparameters && self->description.paramdesc != nullptr)
        info = &self->description.paramdesc[index];
    if (info == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // The caller gives no length for name and label, so both must have room for 16 characters.
    if (name != nullptr)
        CopyName(name, 16, info->name);
    if (label != nullptr)
        CopyName(label, 16, info->label);
    if (description != nullptr)
        CopyName(description, descriptionlen, info->description != nullptr ? info->description : "");
    if (min != nullptr)
        *min = info->min;
    if (max != nullptr)
        *max = info->max;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    // There is no length argument here either: name must have room for 32 characters.
    if (name != nullptr)
        CopyName(name, 32, self->name);
    if (version != nullptr)
        *version = self->kind == kUnitEffect ? self->description.version : FMOD_VERSION;
    if (channels != nullptr)
        *channels = self->description.channels;
    if (configwidth != nullptr)
        *configwidth = 0;
    if (configheight != nullptr)
        *configheight = 0;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getType(FMOD_DSP_TYPE* type)
{
    DSPImpl* self = Impl(this);
    if (type == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    *type = self->type;
    return FMOD_OK;
}

// Clears what the effect itself remembers. The unit's sample buffers are not touched, and for
// other kinds of unit this succeeds without doing anything.
FMOD_RESULT FMOD::DSP::reset()
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    if (self->kind == kUnitBuiltin)
        self->builtin->Reset();
    else if (self->kind == kUnitEffect && self->description.reset != nullptr)
        return self->description.reset(&self->state);
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::setUserData(void* userdata)
{
    DSPImpl* self = Impl(this);
    KIT_LOCK(self);
    self->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getUserData(void** userdata)
{
    DSPImpl* self = Impl(this);
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    *userdata = self->userData;
    return FMOD_OK;
}

// ---- DSPConnection ----

FMOD_RESULT FMOD::DSPConnection::setMix(float volume)
{
    ConnectionImpl* self = Impl(this);
    // Refuses NaN, which would spread through each sample it is multiplied with. There is no range
    // check, so negative gains and gains above 1 are stored as given.
    if (!(volume == volume))
        return FMOD_ERR_INVALID_PARAM;
    // A connection has no system pointer of its own, so the lock is reached through its input
    // unit.
    std::lock_guard<std::recursive_mutex> kitLock(self->input->system->lock);
    self->mix = volume;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSPConnection::getMix(float* volume)
{
    ConnectionImpl* self = Impl(this);
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> kitLock(self->input->system->lock);
    *volume = self->mix;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSPConnection::getInputUnit(DSP** input)
{
    if (input == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *input = Impl(this)->input;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSPConnection::getOutputUnit(DSP** output)
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = Impl(this)->output;
    return FMOD_OK;
}

// ---- System: units ----

FMOD_RESULT FMOD::System::createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    SystemImpl* self = Impl(this);
    // Between 0 and 16 channels are allowed. A description with parameters must bring the array,
    // because getParameterInfo indexes paramdesc up to numparameters.
    if (description == nullptr || dsp == nullptr || description->channels < 0 || description->channels > 16 || description->numparameters < 0
        || (description->numparameters > 0 && description->paramdesc == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    DSPImpl* unit = New<DSPImpl>(FMOD_MEMORY_NORMAL, self, kUnitEffect);
    if (unit == nullptr)
        return FMOD_ERR_MEMORY;
    // The structure is copied but the array behind paramdesc is not, so the caller must keep that
    // array alive as long as the unit.
    unit->description = *description;
    // Guarantees an end to the name before CopyName reads it, in case the caller filled the whole
    // array.
    unit->description.name[sizeof(unit->description.name) - 1] = 0;
    CopyName(unit->name, sizeof(unit->name), unit->description.name);
    unit->userData = description->userdata;
    // This mark is what lets release, remove and InsertAtHead accept the unit.
    unit->callerOwned = true;
    // Linked before the create callback runs, so that a failure can go through ReleaseUnit like
    // any other unit.
    self->LinkUnit(unit);
    if (unit->description.create != nullptr)
    {
        const FMOD_RESULT created = unit->description.create(&unit->state);
        if (created != FMOD_OK)
        {
            // Never created, so never released either.
            unit->description.release = nullptr;
            self->ReleaseUnit(unit);
            return created;
        }
    }
    *dsp = unit;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    SystemImpl* self = Impl(this);
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    // Before initialization the actual rate is not settled, so the effect is built for the
    // requested one.
    BuiltinEffect* effect = CreateBuiltinEffect(type, self->initialized ? self->rate : self->requestedRate);
    if (effect == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    DSPImpl* unit = New<DSPImpl>(FMOD_MEMORY_NORMAL, self, kUnitBuiltin);
    if (unit == nullptr)
    {
        // The unit that would own the effect was never made, so the effect is deleted here. Once
        // builtin is set, the DSPImpl destructor does it.
        Delete(effect, FMOD_MEMORY_DSP_CODEC);
        return FMOD_ERR_MEMORY;
    }
    unit->builtin = effect;
    unit->type = type;
    unit->callerOwned = true;
    CopyName(unit->name, sizeof(unit->name), effect->Name());
    self->LinkUnit(unit);
    *dsp = unit;
    return FMOD_OK;
}

// ---- ChannelGroup ----

FMOD_RESULT FMOD::ChannelGroup::release()
{
    GroupImpl* self = Impl(this);
    KIT_LOCK(self);
    // The master takes over the children and channels of destroyed groups, so a caller may not
    // release it.
    if (self->isMaster)
        return FMOD_ERR_BADCOMMAND;
    self->system->DestroyGroup(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::addGroup(ChannelGroup* group)
{
    GroupImpl* self = Impl(this);
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    GroupImpl* child = Impl(group);
    if (child->isMaster)
        return FMOD_ERR_DSP_CONNECTION;
    // Refuses the group itself and its ancestors. Connect would refuse the loop too, but only
    // after Reparent had cut the child from its old parent; checking first leaves it where it was.
    for (GroupImpl* up = self; up != nullptr; up = up->parent)
        if (up == child)
            return FMOD_ERR_DSP_CONNECTION;
    // Without this early return, Reparent would cut the link and make it again, moving the child
    // to the end of the list.
    if (child->parent == self)
        return FMOD_OK;
    self->system->Reparent(child, self);
    return child->parent == self ? FMOD_OK : FMOD_ERR_MEMORY;
}

FMOD_RESULT FMOD::ChannelGroup::getNumGroups(int* numgroups)
{
    GroupImpl* self = Impl(this);
    if (numgroups == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    *numgroups = int(self->children.Size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    GroupImpl* self = Impl(this);
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    if (index < 0 || uint32_t(index) >= self->children.Size())
        return FMOD_ERR_INVALID_PARAM;
    *group = self->children[uint32_t(index)];
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getParentGroup(ChannelGroup** group)
{
    GroupImpl* self = Impl(this);
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    *group = self->parent;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    GroupImpl* self = Impl(this);
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    // head is passed by reference, so InsertAtHead updates the group directly. The unit added last
    // sits nearest the parent and processes the output of those added before it.
    return self->system->InsertAtHead(self->head, Impl(dsp), connection);
}

FMOD_RESULT FMOD::ChannelGroup::getDSPHead(DSP** dsp)
{
    GroupImpl* self = Impl(this);
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    *dsp = self->head;
    return FMOD_OK;
}

namespace
{
// A group's value set and read under the kit lock.
template<typename T>
FMOD_RESULT StoreGroupValue(FMOD::ChannelGroup* group, T GroupImpl::*member, T value)
{
    GroupImpl* self = Impl(group);
    KIT_LOCK(self);
    // The member pointer picks the field, so one body serves volume, mute, pitch, pause and
    // audibility factor. Any check of the value is up to the caller.
    self->*member = value;
    return FMOD_OK;
}

template<typename T>
FMOD_RESULT LoadGroupValue(FMOD::ChannelGroup* group, T GroupImpl::*member, T* out)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    GroupImpl* self = Impl(group);
    KIT_LOCK(self);
    *out = self->*member;
    return FMOD_OK;
}
}

FMOD_RESULT FMOD::ChannelGroup::setVolume(float volume)
{
    // Only NaN is refused; negative volumes and volumes above 1 are stored unchanged.
    if (!(volume == volume))
        return FMOD_ERR_INVALID_PARAM;
    return StoreGroupValue(this, &GroupImpl::volume, volume);
}

FMOD_RESULT FMOD::ChannelGroup::getVolume(float* volume)
{
    return LoadGroupValue(this, &GroupImpl::volume, volume);
}

FMOD_RESULT FMOD::ChannelGroup::setMute(bool mute)
{
    return StoreGroupValue(this, &GroupImpl::mute, mute);
}

FMOD_RESULT FMOD::ChannelGroup::getMute(bool* mute)
{
    return LoadGroupValue(this, &GroupImpl::mute, mute);
}

FMOD_RESULT FMOD::ChannelGroup::setPitch(float pitch)
{
    if (!(pitch == pitch))
        return FMOD_ERR_INVALID_PARAM;
    return StoreGroupValue(this, &GroupImpl::pitch, pitch);
}

FMOD_RESULT FMOD::ChannelGroup::getPitch(float* pitch)
{
    return LoadGroupValue(this, &GroupImpl::pitch, pitch);
}

// Sets the flag on this group alone. Neither child groups nor channels are changed here.
FMOD_RESULT FMOD::ChannelGroup::setPaused(bool paused)
{
    return StoreGroupValue(this, &GroupImpl::paused, paused);
}

FMOD_RESULT FMOD::ChannelGroup::getPaused(bool* paused)
{
    return LoadGroupValue(this, &GroupImpl::paused, paused);
}

FMOD_RESULT FMOD::ChannelGroup::setAudibilityFactor(float factor)
{
    // Written as a negation so that one test refuses both negative values and NaN, for which every
    // comparison is false.
    if (!(factor >= 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    return StoreGroupValue(this, &GroupImpl::audibilityFactor, factor);
}

FMOD_RESULT FMOD::ChannelGroup::getAudibilityFactor(float* factor)
{
    return LoadGroupValue(this, &GroupImpl::audibilityFactor, factor);
}

// Stops the channels of this group and of all groups below it, by climbing from each playing
// channel's group through its parents until this group turns up.
FMOD_RESULT FMOD::ChannelGroup::stop()
{
    GroupImpl* self = Impl(this);
    KIT_LOCK(self);
    SystemImpl* system = self->system;
    for (int i = 0; i < system->channelCount; ++i)
    {
        ChannelImpl& channel = system->channels[i];
        if (channel.state != kChannelPlaying)
            continue;
        for (GroupImpl* group = channel.group; group != nullptr; group = group->parent)
            if (group == self)
            {
                system->EndChannel(channel);
                break;
            }
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getName(char* name, int namelen)
{
    GroupImpl* self = Impl(this);
    KIT_LOCK(self);
    CopyName(name, namelen, self->name);
    return FMOD_OK;
}

// Counts only playing channels directly in this group. Those in child groups are left out,
// although stop would end them.
FMOD_RESULT FMOD::ChannelGroup::getNumChannels(int* numchannels)
{
    GroupImpl* self = Impl(this);
    if (numchannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    int count = 0;
    for (int i = 0; i < self->system->channelCount; ++i)
        if (self->system->channels[i].state == kChannelPlaying && self->system->channels[i].group == self)
            ++count;
    *numchannels = count;
    return FMOD_OK;
}

// Numbers the playing channels of this group in array order. If channels 2, 5 and 7 belong to it,
// index 1 gives channel 5. The numbering shifts when an earlier one ends, and a negative index
// matches none.
FMOD_RESULT FMOD::ChannelGroup::getChannel(int index, Channel** channel)
{
    GroupImpl* self = Impl(this);
    if (channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    int count = 0;
    for (int i = 0; i < self->system->channelCount; ++i)
        if (self->system->channels[i].state == kChannelPlaying && self->system->channels[i].group == self && count++ == index)
        {
            *channel = &self->system->channels[i];
            return FMOD_OK;
        }
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT FMOD::ChannelGroup::getWaveData(float* wavearray, int numvalues, int channeloffset)
{
    GroupImpl* self = Impl(this);
    // ReadWaveRing needs a count no larger than the ring, and this check guarantees it.
    if (wavearray == nullptr || numvalues <= 0 || uint32_t(numvalues) > kWaveRingFrames)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    if (channeloffset < 0 || channeloffset >= self->system->outputChannels)
        return FMOD_ERR_INVALID_PARAM;
    if (!EnsureWaveRing(self))
        return FMOD_ERR_MEMORY;
    ReadWaveRing(self, channeloffset, uint32_t(numvalues), wavearray);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getSpectrum(float* spectrumarray, int numvalues, int channeloffset, FMOD_DSP_FFT_WINDOW windowtype)
{
    GroupImpl* self = Impl(this);
    // The limits of 64 and 8192 bins mean transforms of 128 to 16384 frames. Doubling a power of
    // two gives another, as FourierTransform requires.
    if (spectrumarray == nullptr || !IsPowerOfTwo(numvalues) || numvalues < 64 || numvalues > 8192)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    if (channeloffset < 0 || channeloffset >= self->system->outputChannels)
        return FMOD_ERR_INVALID_PARAM;
    if (!EnsureWaveRing(self))
        return FMOD_ERR_MEMORY;
    // numvalues bins from a transform of twice as many frames, scaled so that a full-scale sine
    // reads about 1 at its bin.
    const uint32_t count = uint32_t(numvalues) * 2;
    // One block holds both halves, real first and imaginary after it, so there is one failure to
    // check and one Free at the end.
    float* real = static_cast<float*>(Allocate(sizeof(float) * count * 2, FMOD_MEMORY_NORMAL));
    if (real == nullptr)
        return FMOD_ERR_MEMORY;
    float* imaginary = real + count;
    ReadWaveRing(self, channeloffset, count, real);
    float windowSum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float weight = WindowWeight(windowtype, i, count);
        real[i] *= weight;
        imaginary[i] = 0.0f;
        // The window lowers the level of the signal. The sum of its weights is what the scale
        // below needs to make up for that.
        windowSum += weight;
    }
    FourierTransform(real, imaginary, count);
    // A sine of amplitude 1 centred on a bin gives a magnitude of half the window sum. Without a
    // window and with 128 frames that is 64, and 64 * 2 / 128 = 1.
    const float scale = windowSum > 0.0f ? 2.0f / windowSum : 0.0f;
    // For real samples the upper half mirrors the lower, so only the first numvalues bins are
    // returned. At 48000 Hz with 512 bins, each is 48000 / 1024 = 46.875 Hz wide.
    for (int i = 0; i < numvalues; ++i)
        spectrumarray[i] = std::sqrt(real[i] * real[i] + imaginary[i] * imaginary[i]) * scale;
    Free(real, FMOD_MEMORY_NORMAL);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::setUserData(void* userdata)
{
    GroupImpl* self = Impl(this);
    KIT_LOCK(self);
    self->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getUserData(void** userdata)
{
    GroupImpl* self = Impl(this);
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK(self);
    *userdata = self->userData;
    return FMOD_OK;
}
