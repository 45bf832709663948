// The system: creation, settings, drivers, output plug-ins, init and close, the update that
// delivers callbacks, 3D settings, the DSP clock and the objects it makes.
#include "KitCallBatch.h"
#include "KitInternal.h"

#include <cmath>

namespace AudioKit
{
namespace
{
// The upper bound for Init, which gives every channel its own object and source unit up front, so
// a large count costs memory even while nothing plays.
constexpr int kMaxVirtualChannels = 4095;
constexpr int kMaxSoftwareChannels = 255;
// Block lengths are counted in frames. Init sizes the carry and silence buffers from the chosen
// length.
constexpr uint32_t kMinBlockLength = 16;
constexpr uint32_t kMaxBlockLength = 8192;

// Gives the number of output channels Init mixes for. A mode without a case of its own, stereo
// among them, counts as 2.
int ChannelsOfSpeakerMode(FMOD_SPEAKERMODE mode)
{
    switch (mode)
    {
    case FMOD_SPEAKERMODE_MONO: return 1;
    case FMOD_SPEAKERMODE_QUAD: return 4;
    case FMOD_SPEAKERMODE_SURROUND: return 5;
    case FMOD_SPEAKERMODE_5POINT1: return 6;
    case FMOD_SPEAKERMODE_7POINT1: return 8;
    default: return 2;
    }
}

// A sum over the driver names of an output, to notice when its device list changes.
uint32_t DeviceSignature(Output* output)
{
    if (output == nullptr)
        return 0;
    // Each step is an xor followed by a multiplication, so the order of the characters and of the
    // drivers affects the result, not just which ones are present.
    uint32_t signature = 2166136261u;
    const int count = output->DriverCount();
    // The count goes in first, so a driver whose name comes back empty still changes the sum when
    // it appears or leaves.
    signature = (signature ^ uint32_t(count)) * 16777619u;
    for (int i = 0; i < count; ++i)
    {
        // Zeroed for each driver: if DriverInfo writes nothing, the name reads as empty instead of
        // repeating the one before it.
        char name[256] = {};
        output->DriverInfo(i, name, sizeof(name), nullptr);
        for (const char* c = name; *c != 0; ++c)
            signature = (signature ^ uint8_t(*c)) * 16777619u;
    }
    return signature;
}
}

SystemImpl::SystemImpl()
{
    LockMemoryCallbacks(true);
}

SystemImpl::~SystemImpl()
{
    LockMemoryCallbacks(false);
}

// Answers with the open output if there is one, then the probe, and otherwise makes a probe from
// outputType. Init later opens that same probe, so drivers listed before init belong to the object
// that will play. The callers hold the system lock. The result is null when an output cannot be
// made, or when the plug-in index is out of range.
Output* SystemImpl::CurrentOrProbeOutput()
{
    if (output != nullptr)
        return output;
    if (probe != nullptr)
        return probe;
    switch (outputType)
    {
    case FMOD_OUTPUTTYPE_NOSOUND:
        probe = CreateNoSoundOutput(this);
        break;
    case FMOD_OUTPUTTYPE_PLUGIN:
        if (pluginOutput >= 0 && uint32_t(pluginOutput) < plugins.Size())
            probe = CreatePluginOutput(this, plugins[uint32_t(pluginOutput)]->description);
        break;
    // Autodetect, SDL, ALSA and PulseAudio all end up here and share the SDL output.
    default:
        probe = CreateSDLOutput(this);
        break;
    }
    return probe;
}

// Needed whenever the output type changes, because CurrentOrProbeOutput would otherwise keep
// returning the probe of the old type. The pointer is cleared so that the next query makes a new
// one.
void SystemImpl::DeleteProbeOutput()
{
    Delete(probe, FMOD_MEMORY_NORMAL);
    probe = nullptr;
}

// Opens an output with the current driver, rate and block length and makes it the system's output
// on success. outputLock is taken before the system lock here and in CloseOutput, so callers leave
// the scope of their own system lock first. On failure neither rate nor output changes.
FMOD_RESULT SystemImpl::OpenOutput(Output* next)
{
    std::lock_guard<std::mutex> guard(outputLock);
    int openedRate = rate;
    const FMOD_RESULT opened = next->Open(driver, &openedRate, outputChannels, blockLength);
    if (opened != FMOD_OK)
        return opened;
    // Taken only once Open has returned, so the device call itself does not run under a system
    // lock held by this method.
    std::lock_guard<std::recursive_mutex> locked(lock);
    // The device may settle on another rate than the one asked for: asked for 44100 and given
    // 48000, the system mixes at 48000 from here on. A rate of zero or less leaves the requested
    // one.
    if (openedRate > 0)
        rate = openedRate;
    output = next;
    return FMOD_OK;
}

// Closes the current output without deleting it, since the outputs list owns it until release. A
// caller that wants to reopen it has to copy the pointer beforehand, because output is null
// afterwards.
void SystemImpl::CloseOutput()
{
    std::lock_guard<std::mutex> guard(outputLock);
    Output* current = nullptr;
    {
        std::lock_guard<std::recursive_mutex> locked(lock);
        current = output;
    }
    // Runs outside the system lock, and output still points to the object until its Close has
    // returned.
    if (current != nullptr)
        current->Close();
    std::lock_guard<std::recursive_mutex> locked(lock);
    output = nullptr;
}

// Works in three stages: build the whole graph and its buffers under the lock, open the output
// without the lock, then take the lock again to record the output. A failure once the channels
// exist goes through Close, which copes with a partly built system because it works from the lists
// and channelCount.
FMOD_RESULT SystemImpl::Init(int maxChannels)
{
    Output* chosen = nullptr;
    {
        std::lock_guard<std::recursive_mutex> locked(lock);
        if (initialized)
            return FMOD_ERR_INITIALIZED;
        if (maxChannels <= 0 || maxChannels > kMaxVirtualChannels)
            return FMOD_ERR_INVALID_PARAM;
        outputChannels = ChannelsOfSpeakerMode(speakerMode);
        // A former run may have left the device's own rate in this field, so each init starts
        // again from the rate the caller asked for.
        rate = requestedRate;
        chosen = CurrentOrProbeOutput();
        if (chosen == nullptr)
            return FMOD_ERR_OUTPUT_INIT;
        const int driverCount = chosen->DriverCount();
        // A driver index left over from a longer device list falls back to the first driver: index
        // 3 with 2 drivers becomes 0. With no drivers at all the index stays as it is.
        if (driverCount > 0 && (driver < 0 || driver >= driverCount))
            driver = 0;

        // Raw storage for the whole array, filled by placement new below. This is why Close runs
        // the destructors by hand before it frees the block. The array is not resized while the
        // system runs, so pointers to channels hold until Close.
        channels = static_cast<ChannelImpl*>(Allocate(sizeof(ChannelImpl) * size_t(maxChannels), FMOD_MEMORY_NORMAL));
        if (channels == nullptr)
            return FMOD_ERR_MEMORY;
        channelCount = maxChannels;
        for (int i = 0; i < maxChannels; ++i)
        {
            ChannelImpl* channel = new (&channels[i]) ChannelImpl();
            channel->system = this;
            channel->index = i;
            channel->source = New<DSPImpl>(FMOD_MEMORY_NORMAL, this, kUnitChannelSource);
            if (channel->source == nullptr)
            {
                // Close destroys exactly channelCount channels, so the count has to cover only
                // those already constructed. If the source of index 2 fails, three channels exist
                // and the count becomes 3.
                channelCount = i + 1;
                Close();
                return FMOD_ERR_MEMORY;
            }
            channel->source->channel = channel;
            CopyName(channel->source->name, sizeof(channel->source->name), "Channel");
            // Close finds the units to delete through this list, so a source has to be linked to
            // be freed.
            LinkUnit(channel->source);
            // With no other unit on the channel, its source is also the head of its chain.
            channel->head = channel->source;
        }
        root = New<DSPImpl>(FMOD_MEMORY_NORMAL, this, kUnitRoot);
        reverbSend = New<DSPImpl>(FMOD_MEMORY_NORMAL, this, kUnitReverbSend);
        if (root == nullptr || reverbSend == nullptr)
        {
            Close();
            return FMOD_ERR_MEMORY;
        }
        CopyName(root->name, sizeof(root->name), "Output");
        CopyName(reverbSend->name, sizeof(reverbSend->name), "Reverb Send");
        LinkUnit(root);
        LinkUnit(reverbSend);
        master = CreateGroup("master");
        if (master == nullptr)
        {
            Close();
            return FMOD_ERR_MEMORY;
        }
        master->isMaster = true;
        // The first argument receives the sound of the second: the master group's head feeds the
        // root unit, which ends the graph.
        if (Connect(root, master->head, nullptr) != FMOD_OK)
        {
            Close();
            return FMOD_ERR_MEMORY;
        }
        // Room for one block of interleaved output: 1024 frames in stereo take 2048 floats, or
        // 8192 bytes.
        carry = static_cast<float*>(Allocate(sizeof(float) * blockLength * uint32_t(outputChannels), FMOD_MEMORY_NORMAL));
        if (carry == nullptr)
        {
            Close();
            return FMOD_ERR_MEMORY;
        }
        // One block of zeros, as wide as the widest unit allows and not merely as wide as the
        // output, so that it fits any unit's channel count.
        silence = static_cast<float*>(Allocate(sizeof(float) * blockLength * kMaxUnitChannels, FMOD_MEMORY_NORMAL));
        if (silence == nullptr)
        {
            Close();
            return FMOD_ERR_MEMORY;
        }
        std::memset(silence, 0, sizeof(float) * blockLength * kMaxUnitChannels);
        carryCount = 0;
        carryOffset = 0;
        // The DSP clock starts from zero at each init, so clock values from an earlier run do not
        // carry over.
        dspClock.store(0);
        // The chosen output stops being the probe. From here until it is in the outputs list, only
        // the local pointer refers to it, which is why the failure path below has to give it back.
        probe = nullptr;
        initialized = true;
    }
    // The graph is complete and initialized is already set at this point, so an output that asks
    // for sound while it opens does not meet a half-built system.
    const FMOD_RESULT opened = OpenOutput(chosen);
    if (opened != FMOD_OK)
    {
        std::lock_guard<std::recursive_mutex> locked(lock);
        // The output stays the probe, so that a different one can be chosen before the next init.
        probe = chosen;
        // Takes down the graph but leaves the probe alone, so the output that failed to open is
        // still owned and can be deleted by DeleteProbeOutput.
        Close();
        return FMOD_ERR_OUTPUT_INIT;
    }
    std::lock_guard<std::recursive_mutex> locked(lock);
    // release deletes everything in this list, so an output may be in it only once.
    if (outputs.Find(chosen) < 0)
        outputs.Push(chosen);
    // Taken now as the baseline, so that the first update does not report a device change that
    // never happened.
    outputDeviceSignature = DeviceSignature(chosen);
    deviceSignatureKnown = true;
    return FMOD_OK;
}

// Takes down everything Init built, in order of dependence: recordings, channels, reverbs, groups,
// units, then the channel array and the buffers. The caller holds the system lock, and the output
// must already be closed or never have opened. Sounds, plug-ins and settings survive, so the
// system can be initialized again.
void SystemImpl::Close()
{
    // Recordings and the loader first: both write into sounds without knowing the graph.
    for (RecordDriver* record : recordDrivers)
    {
        if (record->sdl && record->recording)
            StopSDLCapture(record);
        record->recording = false;
        record->sound = nullptr;
    }
    // Covers playing channels as well as ended ones whose callback is still waiting. It must come
    // before the units go, because channels are tied to units in the graph.
    for (int i = 0; i < channelCount; ++i)
    {
        ChannelImpl& channel = channels[i];
        if (channel.state != kChannelFree)
            FreeChannel(channel);
    }
    // The loop ends only because each release takes its reverb off this list.
    while (reverbs != nullptr)
        static_cast<FMOD::Reverb*>(reverbs)->release();
    // The head is read again on each pass, since DestroyGroup changes the list. The master group
    // goes the same way, so its pointer is cleared afterwards.
    while (groups != nullptr)
    {
        GroupImpl* group = groups;
        DestroyGroup(group);
    }
    master = nullptr;
    // Every unit left: the caller's (they stay valid and are released by System::release) lose
    // their connections; the system's go.
    for (DSPImpl* unit = units; unit != nullptr;)
    {
        // Read before the unit can be deleted below.
        DSPImpl* next = unit->next;
        // Disconnect removes the connection from the array, so the first entry is a different one
        // on each pass until none is left.
        while (!unit->inputs.Empty())
            Disconnect(unit->inputs[0]);
        while (!unit->outputs.Empty())
            Disconnect(unit->outputs[0]);
        if (!unit->callerOwned)
        {
            UnlinkUnit(unit);
            FreeUnitBuffers(unit);
            Delete(unit, FMOD_MEMORY_NORMAL);
        }
        else
            FreeUnitBuffers(unit);
        unit = next;
    }
    root = nullptr;
    reverbSend = nullptr;
    // Matches the placement new in Init. The array can go only after the loops above, which still
    // use the channels and their source units.
    for (int i = 0; i < channelCount; ++i)
        channels[i].~ChannelImpl();
    Free(channels, FMOD_MEMORY_NORMAL);
    channels = nullptr;
    channelCount = 0;
    Free(carry, FMOD_MEMORY_NORMAL);
    carry = nullptr;
    Free(silence, FMOD_MEMORY_NORMAL);
    silence = nullptr;
    // Queued events hold raw pointers into the channel array just freed, so update must not get to
    // see them.
    events.Clear();
    // Sounds outlive the close, and playSound reads the state of a stream's channel. A pointer
    // left here would lead into the freed array after the next init.
    for (SoundImpl* sound = sounds; sound != nullptr; sound = sound->nextSound)
        sound->streamChannel = nullptr;
    initialized = false;
}

// Only stores the event; the next update hands it to the callbacks. update copies and clears the
// list under the system lock, so callers need to hold that lock too.
void SystemImpl::QueueEvent(const PendingEvent& event)
{
    events.Push(event);
}

float SystemImpl::EffectiveGroupPitch(const GroupImpl* group) const
{
    float pitch = 1.0f;
    for (const GroupImpl* g = group; g != nullptr; g = g->parent)
        pitch *= g->pitch;
    return pitch;
}

// Pausing a parent pauses everything below it without touching the children's own flags, so they
// return to their own state when the parent resumes.
bool SystemImpl::GroupPaused(const GroupImpl* group) const
{
    for (const GroupImpl* g = group; g != nullptr; g = g->parent)
        if (g->paused)
            return true;
    return false;
}

// Adds at the head of a doubly linked list, which lets UnlinkSound remove a sound without a
// search.
void SystemImpl::LinkSound(SoundImpl* sound)
{
    sound->previousSound = nullptr;
    sound->nextSound = sounds;
    if (sounds != nullptr)
        sounds->previousSound = sound;
    sounds = sound;
}

void SystemImpl::UnlinkSound(SoundImpl* sound)
{
    if (sound->previousSound != nullptr)
        sound->previousSound->nextSound = sound->nextSound;
    else if (sounds == sound)
        sounds = sound->nextSound;
    if (sound->nextSound != nullptr)
        sound->nextSound->previousSound = sound->previousSound;
    sound->nextSound = nullptr;
    sound->previousSound = nullptr;
}

// Detaches the sound from its users before deleting it: first recordings writing into it, then
// channels reading from it, then its subsounds. The caller holds the system lock.
void SystemImpl::DestroySound(SoundImpl* sound)
{
    for (RecordDriver* record : recordDrivers)
        if (record->sound == sound)
        {
            if (record->sdl && record->recording)
                StopSDLCapture(record);
            record->recording = false;
            record->sound = nullptr;
        }
    for (int i = 0; i < channelCount; ++i)
    {
        ChannelImpl& channel = channels[i];
        if (channel.state == kChannelFree || channel.sound == nullptr)
            continue;
        // Destroying a parent also destroys its subsounds, so channels playing one of those have
        // to let go as well.
        if (channel.sound == sound || channel.sound->parent == sound)
        {
            // A channel that has already ended keeps its state and its waiting callback and loses
            // only its reader and its sound.
            if (channel.state == kChannelPlaying)
                EndChannel(channel);
            CloseChannelReader(channel);
            channel.sound = nullptr;
        }
    }
    for (SoundImpl* subsound : sound->subsounds)
    {
        // Without a parent, the subsound takes the top-level path in the recursive call. Its
        // UnlinkSound changes nothing if the subsound has no neighbours and is not the list head.
        subsound->parent = nullptr;
        DestroySound(subsound);
    }
    // A sound that still has a parent is reached through that parent and not through the system's
    // list.
    if (sound->parent == nullptr)
        UnlinkSound(sound);
    Delete(sound, FMOD_MEMORY_NORMAL);
}
}

using namespace AudioKit;

// Only makes the object. Output, format and buffer settings come next, and init then builds the
// graph. When memory runs out, the caller's pointer is set to null.
FMOD_RESULT FMOD::System_Create(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = New<SystemImpl>(FMOD_MEMORY_NORMAL);
    return *system != nullptr ? FMOD_OK : FMOD_ERR_MEMORY;
}

// Closes first, then frees what outlives a close: sounds, the caller's units, record drivers,
// plug-ins and outputs. The system itself goes last, and its handle is invalid afterwards.
FMOD_RESULT FMOD::System::release()
{
    SystemImpl* self = Impl(this);
    close();
    // close returns early on a system that is not initialized, so the loader has to be stopped
    // here for that case.
    self->StopLoader();
    {
        // This scope must end before the system is deleted, because the lock is a member of it.
        std::lock_guard<std::recursive_mutex> locked(self->lock);
        // DestroySound takes the head off the list, which is what ends this loop.
        while (self->sounds != nullptr)
            self->DestroySound(self->sounds);
        for (DSPImpl* unit = self->units; unit != nullptr;)
        {
            // Read first, because the release below may free the unit.
            DSPImpl* next = unit->next;
            static_cast<FMOD::DSP*>(unit)->release();
            unit = next;
        }
        for (RecordDriver* record : self->recordDrivers)
        {
            Free(record->testSamples, FMOD_MEMORY_NORMAL);
            Delete(record, FMOD_MEMORY_NORMAL);
        }
        self->recordDrivers.Clear();
        for (RegisteredPlugin* plugin : self->plugins)
            Delete(plugin, FMOD_MEMORY_NORMAL);
        self->plugins.Clear();
    }
    // Holds outputs that Init opened, those made by createOutputInstance, and any left from
    // earlier runs, whether or not they were ever switched to.
    for (Output* made : self->outputs)
        Delete(made, FMOD_MEMORY_NORMAL);
    self->outputs.Clear();
    self->DeleteProbeOutput();
    Delete(self, FMOD_MEMORY_NORMAL);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setOutput(FMOD_OUTPUTTYPE type)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    // The plug-in type is refused here because it needs a handle as well; setOutputByPlugin sets
    // both together.
    if (type != FMOD_OUTPUTTYPE_AUTODETECT && type != FMOD_OUTPUTTYPE_NOSOUND && type != FMOD_OUTPUTTYPE_SDL && type != FMOD_OUTPUTTYPE_ALSA
        && type != FMOD_OUTPUTTYPE_PULSEAUDIO)
        return FMOD_ERR_INVALID_PARAM;
    self->DeleteProbeOutput();
    self->outputType = type;
    self->pluginOutput = -1;
    // The old index referred to the driver list of the previous output.
    self->driver = 0;
    return FMOD_OK;
}

// Asks the output itself for its type and falls back to the stored setting only if no output could
// be made. Like the driver queries, this may create the probe.
FMOD_RESULT FMOD::System::getOutput(FMOD_OUTPUTTYPE* type)
{
    SystemImpl* self = Impl(this);
    if (type == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    Output* current = self->CurrentOrProbeOutput();
    *type = current != nullptr ? current->Type() : self->outputType;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getNumDrivers(int* numdrivers)
{
    SystemImpl* self = Impl(this);
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    Output* current = self->CurrentOrProbeOutput();
    *numdrivers = current != nullptr ? current->DriverCount() : 0;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    Output* current = self->CurrentOrProbeOutput();
    if (current == nullptr || id < 0 || id >= current->DriverCount())
        return FMOD_ERR_INVALID_PARAM;
    return current->DriverInfo(id, name, namelen, guid) ? FMOD_OK : FMOD_ERR_OUTPUT_DRIVERCALL;
}

FMOD_RESULT FMOD::System::getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    Output* current = self->CurrentOrProbeOutput();
    if (current == nullptr || id < 0 || id >= current->DriverCount())
        return FMOD_ERR_INVALID_PARAM;
    // The results go to locals first, so each of the caller's pointers may be null and none is
    // written when the driver call fails.
    FMOD_CAPS localCaps = 0;
    int localRate = 0;
    FMOD_SPEAKERMODE localMode = FMOD_SPEAKERMODE_STEREO;
    if (!current->DriverCaps(id, &localCaps, &localRate, &localMode))
        return FMOD_ERR_OUTPUT_DRIVERCALL;
    if (caps != nullptr)
        *caps = localCaps;
    if (controlpaneloutputrate != nullptr)
        *controlpaneloutputrate = localRate;
    if (controlpanelspeakermode != nullptr)
        *controlpanelspeakermode = localMode;
    return FMOD_OK;
}

// Before init this only stores the index. On a running system it closes the output and opens it
// again on the new driver, outside the lock scope, as OpenOutput expects.
FMOD_RESULT FMOD::System::setDriver(int driver)
{
    SystemImpl* self = Impl(this);
    Output* reopen = nullptr;
    int previous = 0;
    {
        std::lock_guard<std::recursive_mutex> locked(self->lock);
        Output* current = self->CurrentOrProbeOutput();
        const int count = current != nullptr ? current->DriverCount() : 0;
        // With no drivers, index 0 is still accepted, since it is the default. With 2 drivers, 0
        // and 1 pass and 2 is refused.
        if (driver < 0 || (driver >= count && !(count == 0 && driver == 0)))
            return FMOD_ERR_INVALID_PARAM;
        previous = self->driver;
        self->driver = driver;
        if (!self->initialized || self->output == nullptr)
            return FMOD_OK;
        // Copied now, because CloseOutput clears the system's pointer.
        reopen = self->output;
    }
    // A running system moves its output to the driver; a driver that does not open keeps none
    // until the caller switches back.
    self->CloseOutput();
    const FMOD_RESULT opened = self->OpenOutput(reopen);
    if (opened != FMOD_OK)
    {
        std::lock_guard<std::recursive_mutex> locked(self->lock);
        self->driver = previous;
        return FMOD_ERR_OUTPUT_INIT;
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getDriver(int* driver)
{
    SystemImpl* self = Impl(this);
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    *driver = self->driver;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setSoftwareChannels(int numsoftwarechannels)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 0 || numsoftwarechannels > kMaxSoftwareChannels)
        return FMOD_ERR_INVALID_PARAM;
    self->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getSoftwareChannels(int* numsoftwarechannels)
{
    SystemImpl* self = Impl(this);
    if (numsoftwarechannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    *numsoftwarechannels = self->softwareChannels;
    return FMOD_OK;
}

// Settings for the next init, refused on a running system because the graph is built from them.
FMOD_RESULT FMOD::System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels,
    FMOD_DSP_RESAMPLER resamplemethod)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    // The output channel count is only checked here. The number in use follows from the speaker
    // mode, as getSoftwareFormat reports.
    if (samplerate < 8000 || samplerate > 192000 || maxinputchannels < 0 || maxinputchannels > 16 || numoutputchannels < 0)
        return FMOD_ERR_INVALID_PARAM;
    if (format != FMOD_SOUND_FORMAT_NONE && !IsPCMFormat(format))
        return FMOD_ERR_INVALID_PARAM;
    self->requestedRate = samplerate;
    // FMOD_SOUND_FORMAT_NONE keeps the earlier format, just as 0 input channels keeps the earlier
    // limit below.
    if (format != FMOD_SOUND_FORMAT_NONE)
        self->requestedFormat = format;
    if (maxinputchannels > 0)
        self->maxInputChannels = maxinputchannels;
    self->resampler = resamplemethod;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels,
    FMOD_DSP_RESAMPLER* resamplemethod, int* bits)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    // Once initialized, this is the rate the device settled on, which may differ from the one
    // requested.
    if (samplerate != nullptr)
        *samplerate = self->initialized ? self->rate : self->requestedRate;
    // The mixer works in floats whatever was asked for.
    if (format != nullptr)
        *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    if (numoutputchannels != nullptr)
        *numoutputchannels = self->initialized ? self->outputChannels : ChannelsOfSpeakerMode(self->speakerMode);
    if (maxinputchannels != nullptr)
        *maxinputchannels = self->maxInputChannels;
    if (resamplemethod != nullptr)
        *resamplemethod = self->resampler;
    // The size of one float sample, in line with the format reported above.
    if (bits != nullptr)
        *bits = 32;
    return FMOD_OK;
}

// Fixed while the system runs, because Init sizes the carry and silence buffers from the block
// length. One block of 1024 frames at 48000 Hz lasts about 21 ms.
FMOD_RESULT FMOD::System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (bufferlength < kMinBlockLength || bufferlength > kMaxBlockLength || numbuffers < 2 || numbuffers > 16)
        return FMOD_ERR_INVALID_PARAM;
    self->blockLength = bufferlength;
    self->bufferCount = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (bufferlength != nullptr)
        *bufferlength = self->blockLength;
    if (numbuffers != nullptr)
        *numbuffers = self->bufferCount;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
    FMOD_FILE_SEEKCALLBACK userseek, FMOD_FILE_ASYNCREADCALLBACK userasyncread, FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel, int blockalign)
{
    (void)blockalign;
    SystemImpl* self = Impl(this);
    if (userasyncread != nullptr || userasynccancel != nullptr)
        return FMOD_ERR_UNSUPPORTED;
    // An open callback is no use without read and seek, so those two must come with it. The close
    // callback may be left out.
    if (useropen != nullptr && (userread == nullptr || userseek == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    self->fileCalls.open = useropen;
    self->fileCalls.close = userclose;
    self->fileCalls.read = userread;
    self->fileCalls.seek = userseek;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (speakermode < FMOD_SPEAKERMODE_MONO || speakermode >= FMOD_SPEAKERMODE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    self->speakerMode = speakermode;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    SystemImpl* self = Impl(this);
    if (speakermode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    *speakermode = self->speakerMode;
    return FMOD_OK;
}

// Has no initialized check, unlike the format settings, so it can also be called on a running
// system.
FMOD_RESULT FMOD::System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype)
{
    SystemImpl* self = Impl(this);
    if (filebuffersize == 0 || (filebuffersizetype != FMOD_TIMEUNIT_RAWBYTES && filebuffersizetype != FMOD_TIMEUNIT_PCM))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    self->streamBufferSize = filebuffersize;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    self->systemCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::registerOutput(FMOD_OUTPUT_DESCRIPTION* description, unsigned int* handle)
{
    SystemImpl* self = Impl(this);
    // The driver count and init callbacks are the least a plug-in must bring.
    if (description == nullptr || handle == nullptr || description->getnumdrivers == nullptr || description->init == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    RegisteredPlugin* plugin = New<RegisteredPlugin>(FMOD_MEMORY_NORMAL);
    if (plugin == nullptr || !self->plugins.Push(plugin))
    {
        // Also reached when the allocation itself failed and the pointer is null.
        Delete(plugin, FMOD_MEMORY_NORMAL);
        return FMOD_ERR_MEMORY;
    }
    // The description is copied, so the caller's structure need not outlive this call. The list
    // grows until release empties it, so a handle stays valid for the life of the system.
    plugin->description = *description;
    // Handles start at 1 so that 0 never names a plug-in.
    *handle = self->plugins.Size();
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setOutputByPlugin(unsigned int handle)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (handle == 0 || handle > self->plugins.Size())
        return FMOD_ERR_PLUGIN_MISSING;
    self->DeleteProbeOutput();
    self->outputType = FMOD_OUTPUTTYPE_PLUGIN;
    // Handles count from 1 and the list from 0, so handle 1 selects entry 0.
    self->pluginOutput = int(handle - 1);
    self->driver = 0;
    return FMOD_OK;
}

// Makes a further plug-in output without opening it. The system owns it through the outputs list,
// and setOutputInstance can switch to it.
FMOD_RESULT FMOD::System::createOutputInstance(unsigned int handle, void** output, unsigned int* outputinfo)
{
    SystemImpl* self = Impl(this);
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (handle == 0 || handle > self->plugins.Size())
        return FMOD_ERR_PLUGIN_MISSING;
    Output* instance = CreatePluginOutput(self, self->plugins[handle - 1]->description);
    if (instance == nullptr || !self->outputs.Push(instance))
    {
        Delete(instance, FMOD_MEMORY_NORMAL);
        return FMOD_ERR_MEMORY;
    }
    *output = instance;
    if (outputinfo != nullptr)
        *outputinfo = FMOD_OUTPUTTYPE_PLUGIN;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getOutputInstance(void** output, unsigned int* outputinfo)
{
    SystemImpl* self = Impl(this);
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    // A running system can also be without an output, after a move to another driver failed.
    if (!self->initialized || self->output == nullptr)
        return FMOD_ERR_UNINITIALIZED;
    *output = self->output;
    if (outputinfo != nullptr)
        *outputinfo = self->output->Type();
    return FMOD_OK;
}

// Switches a running system to an output that Init opened or createOutputInstance made. The graph
// stays in place and only the device end changes.
FMOD_RESULT FMOD::System::setOutputInstance(void* output, unsigned int outputinfo)
{
    (void)outputinfo;
    SystemImpl* self = Impl(this);
    Output* next = static_cast<Output*>(output);
    Output* previous = nullptr;
    {
        std::lock_guard<std::recursive_mutex> locked(self->lock);
        if (!self->initialized)
            return FMOD_ERR_UNINITIALIZED;
        // The pointer is only compared with the known outputs before anything is called on it, so
        // one the system did not make is refused without being used.
        if (next == nullptr || self->outputs.Find(next) < 0)
            return FMOD_ERR_INVALID_PARAM;
        // Avoids closing and reopening the device for nothing, which would interrupt the sound.
        if (next == self->output)
            return FMOD_OK;
        previous = self->output;
    }
    self->CloseOutput();
    if (self->OpenOutput(next) == FMOD_OK)
        return FMOD_OK;
    // Back to the previous output, so that the system keeps one.
    if (previous != nullptr)
        self->OpenOutput(previous);
    return FMOD_ERR_OUTPUT_INIT;
}

FMOD_RESULT FMOD::System::init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata)
{
    (void)flags;
    (void)extradriverdata;
    return Impl(this)->Init(maxchannels);
}

// Shuts down in a fixed order: output, loader, graph. The first two run outside the lock scope.
// Closing a system that is not initialized succeeds and does nothing.
FMOD_RESULT FMOD::System::close()
{
    SystemImpl* self = Impl(this);
    {
        std::lock_guard<std::recursive_mutex> locked(self->lock);
        if (!self->initialized)
            return FMOD_OK;
    }
    // Comes first, so that the output is closed before the graph it plays from is taken apart.
    self->CloseOutput();
    // Opens still running finish first, so that they publish into a system that still has them.
    self->StopLoader();
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    self->Close();
    return FMOD_OK;
}

// Gathers the waiting events under the lock, then delivers them one by one without it. Ended
// channels are freed here, after their callback, so the caller has to call this regularly.
FMOD_RESULT FMOD::System::update()
{
    SystemImpl* self = Impl(this);
    KitArray<PendingEvent> delivered;
    FMOD_SYSTEM_CALLBACK systemCallback = nullptr;
    {
        std::lock_guard<std::recursive_mutex> locked(self->lock);
        if (!self->initialized)
            return FMOD_ERR_UNINITIALIZED;
        self->DeliverTestRecording();
        if (self->output != nullptr && self->deviceSignatureKnown)
        {
            const uint32_t signature = DeviceSignature(self->output);
            if (signature != self->outputDeviceSignature)
            {
                self->outputDeviceSignature = signature;
                self->QueueEvent(PendingEvent{PendingEvent::kSystem, nullptr, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED});
            }
        }
        // If memory runs out here, the system's own list has not been cleared yet, so the events
        // are still there for the next update.
        for (const PendingEvent& event : self->events)
            if (!delivered.Push(event))
                return FMOD_ERR_MEMORY;
        self->events.Clear();
        systemCallback = self->systemCallback;
    }
    // Callbacks run without the lock: they may call the kit from this thread or wait for others.
    for (const PendingEvent& event : delivered)
    {
        if (event.kind == PendingEvent::kSystem)
        {
            // The cast goes through the public base class first, so the callback receives the same
            // handle the caller got from System_Create.
            if (systemCallback != nullptr)
                systemCallback(reinterpret_cast<FMOD_SYSTEM*>(static_cast<FMOD::System*>(self)), event.systemType, nullptr, nullptr);
            continue;
        }
        ChannelImpl* channel = event.channel;
        FMOD_CHANNEL_CALLBACK callback = nullptr;
        {
            std::lock_guard<std::recursive_mutex> locked(self->lock);
            // The channel may have been freed or reused since the event was queued, for instance
            // by an earlier callback in this same loop. Such an event is dropped.
            if (channel->state != kChannelEnded)
                continue;
            callback = channel->callback;
        }
        if (callback != nullptr)
            callback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<FMOD::Channel*>(channel)), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
        std::lock_guard<std::recursive_mutex> locked(self->lock);
        // Checked again because the callback ran without the lock and may have changed the
        // channel. It is freed only now, so its handle still means the ended sound during the
        // callback.
        if (channel->state == kChannelEnded)
            self->FreeChannel(*channel);
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    SystemImpl* self = Impl(this);
    // The comparisons are written as negations so that NaN is refused too: NaN >= 0 is false, and
    // its negation rejects the call. The distance factor must also be above zero.
    if (!(dopplerscale >= 0.0f) || !(distancefactor > 0.0f) || !(rolloffscale >= 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    self->dopplerScale = dopplerscale;
    self->distanceFactor = distancefactor;
    self->rolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (dopplerscale != nullptr)
        *dopplerscale = self->dopplerScale;
    if (distancefactor != nullptr)
        *distancefactor = self->distanceFactor;
    if (rolloffscale != nullptr)
        *rolloffscale = self->rolloffScale;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward,
    const FMOD_VECTOR* up)
{
    SystemImpl* self = Impl(this);
    // The system keeps a single listener, with index 0.
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    // A null pointer leaves that attribute as it was, so a caller can move the listener without
    // turning it.
    if (pos != nullptr)
        self->listenerPosition = *pos;
    if (vel != nullptr)
        self->listenerVelocity = *vel;
    if (forward != nullptr)
        self->listenerForward = *forward;
    if (up != nullptr)
        self->listenerUp = *up;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    SystemImpl* self = Impl(this);
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (pos != nullptr)
        *pos = self->listenerPosition;
    if (vel != nullptr)
        *vel = self->listenerVelocity;
    if (forward != nullptr)
        *forward = self->listenerForward;
    if (up != nullptr)
        *up = self->listenerUp;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    self->rolloffCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getVersion(unsigned int* version)
{
    if (version == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *version = FMOD_VERSION;
    return FMOD_OK;
}

// Only the mixing load is measured, so the total equals the DSP figure and the other parts read as
// zero.
FMOD_RESULT FMOD::System::getCPUUsage(float* dsp, float* stream, float* geometry, float* update, float* total)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (dsp != nullptr)
        *dsp = self->cpuUsage;
    if (stream != nullptr)
        *stream = 0.0f;
    if (geometry != nullptr)
        *geometry = 0.0f;
    if (update != nullptr)
        *update = 0.0f;
    if (total != nullptr)
        *total = self->cpuUsage;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getChannelsPlaying(int* count)
{
    SystemImpl* self = Impl(this);
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    int playing = 0;
    // Ended channels still waiting for their callback are not counted.
    for (int i = 0; i < self->channelCount; ++i)
        if (self->channels[i].state == kChannelPlaying)
            ++playing;
    *count = playing;
    return FMOD_OK;
}

// Reads the atomic clock without the system lock. Both halves come from one load, so they belong
// together: a clock of 4294967301 gives hi 1 and lo 5.
FMOD_RESULT FMOD::System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    SystemImpl* self = Impl(this);
    const uint64_t clock = self->dspClock.load(std::memory_order_acquire);
    if (hi != nullptr)
        *hi = unsigned(clock >> 32);
    if (lo != nullptr)
        *lo = unsigned(clock & 0xFFFFFFFFu);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    SoundImpl* made = nullptr;
    const FMOD_RESULT result = CreateSound(Impl(this), name_or_data, mode, exinfo, &made);
    *sound = made;
    return result;
}

FMOD_RESULT FMOD::System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    // The sample flags are removed first, so that a mode carrying one of them cannot contradict
    // the stream flag.
    return createSound(name_or_data, (mode & ~(FMOD_CREATESAMPLE | FMOD_CREATECOMPRESSEDSAMPLE)) | FMOD_CREATESTREAM, exinfo, sound);
}

FMOD_RESULT FMOD::System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    SystemImpl* self = Impl(this);
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    GroupImpl* group = self->CreateGroup(name != nullptr ? name : "");
    if (group == nullptr)
        return FMOD_ERR_MEMORY;
    // The new group's head feeds the master's mix, so its sound passes through the master on the
    // way to the root.
    if (self->Connect(self->master->mix, group->head, nullptr) != FMOD_OK)
    {
        self->DestroyGroup(group);
        return FMOD_ERR_MEMORY;
    }
    // EffectiveGroupPitch and GroupPaused climb through this pointer, so the master's pitch and
    // pause reach the new group.
    group->parent = self->master;
    self->master->children.Push(group);
    *channelgroup = group;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    SystemImpl* self = Impl(this);
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    *channelgroup = self->master;
    return FMOD_OK;
}

// Checks that the sound is ready, takes a channel, copies the sound's defaults to it and starts it
// last, once everything is in place. On failure the caller's channel pointer stays null.
FMOD_RESULT FMOD::System::playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel)
{
    SystemImpl* self = Impl(this);
    if (channel != nullptr)
        *channel = nullptr;
    if (sound == nullptr || channelid != FMOD_CHANNEL_FREE)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    SoundImpl* playing = Impl(sound);
    // A subsound has no loading of its own to wait for: the state of its parent decides.
    const int openState = (playing->parent != nullptr ? playing->parent : playing)->openState.load(std::memory_order_acquire);
    if (openState == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    if (openState != FMOD_OPENSTATE_READY)
        return FMOD_ERR_FILE_BAD;
    // A parent only holds subsounds, so one of those has to be played instead.
    if (playing->kind == kSoundParent)
        return FMOD_ERR_BADCOMMAND;
    if (playing->frames == 0)
        return FMOD_ERR_INVALID_PARAM;
    // A stream has one decoder, so it plays on one channel: a second play takes it over.
    if (playing->kind == kSoundStream && playing->streamChannel != nullptr && playing->streamChannel->state == kChannelPlaying)
    {
        // The old channel is ended and cut off from the stream but not freed, so its end callback
        // can still be delivered by update.
        ChannelImpl* previous = playing->streamChannel;
        self->EndChannel(*previous);
        CloseChannelReader(*previous);
        previous->sound = nullptr;
        playing->streamChannel = nullptr;
    }
    ChannelImpl* made = self->AllocateChannel();
    if (made == nullptr)
        return FMOD_ERR_CHANNEL_ALLOC;
    // Copies of the sound's defaults: later changes on the channel do not reach the sound or its
    // other channels.
    made->sound = playing;
    made->frequency = playing->defaultFrequency;
    made->volume = playing->defaultVolume;
    made->pan = playing->defaultPan;
    made->priority = playing->defaultPriority;
    made->mode = playing->mode;
    // Samples play straight from memory, while the other kinds need a reader of their own on the
    // channel.
    if (playing->kind != kSoundSample && !OpenChannelReader(*made))
    {
        // Cleared first, so that FreeChannel does not deal with a sound that never started.
        made->sound = nullptr;
        self->FreeChannel(*made);
        return FMOD_ERR_MEMORY;
    }
    // Set only once the reader is open, so a failed play does not leave the stream pointing at a
    // freed channel.
    if (playing->kind == kSoundStream)
        playing->streamChannel = made;
    self->StartChannel(*made, paused);
    if (channel != nullptr)
        *channel = made;
    return FMOD_OK;
}

// Plays a caller's unit as if it were a sound, by connecting it to the input of a channel's source
// unit.
FMOD_RESULT FMOD::System::playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel)
{
    SystemImpl* self = Impl(this);
    if (channel != nullptr)
        *channel = nullptr;
    if (dsp == nullptr || channelid != FMOD_CHANNEL_FREE)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    DSPImpl* generator = Impl(dsp);
    // The unit must be one the caller made, must not be playing already and must not feed another
    // unit, so it has only this one place in the graph.
    if (!generator->callerOwned || generator->playingChannel != nullptr || !generator->outputs.Empty())
        return FMOD_ERR_DSP_CONNECTION;
    ChannelImpl* made = self->AllocateChannel();
    if (made == nullptr)
        return FMOD_ERR_CHANNEL_ALLOC;
    if (self->Connect(made->source, generator, nullptr) != FMOD_OK)
    {
        self->FreeChannel(*made);
        return FMOD_ERR_MEMORY;
    }
    // The link is kept on both sides, and only after Connect succeeded, so the failure path frees
    // a channel that knows nothing of the unit.
    made->generator = generator;
    generator->playingChannel = made;
    // The unit generates at the mixer's own rate, so it starts out with no resampling.
    made->frequency = float(self->rate);
    made->mode = FMOD_2D | FMOD_LOOP_OFF;
    self->StartChannel(*made, paused);
    if (channel != nullptr)
        *channel = made;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setUserData(void* userdata)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    self->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getUserData(void** userdata)
{
    SystemImpl* self = Impl(this);
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    *userdata = self->userData;
    return FMOD_OK;
}

namespace AudioKit
{
// The system whose lock this thread's innermost batch holds, or null outside a batch. Each thread
// has its own value.
thread_local SystemImpl* t_BatchedSystem = nullptr;

// Holds the system lock for the lifetime of the object, so a run of calls happens without another
// thread in between. The lock is recursive, so the calls inside simply lock it again, and batches
// can nest. A null system makes the batch do nothing. A batch around update would also keep the
// lock held during the callbacks.
KitCallBatch::KitCallBatch(FMOD::System* system) : m_System(system), m_Outer(t_BatchedSystem)
{
    if (m_System == nullptr)
        return;
    Impl(m_System)->lock.lock();
    t_BatchedSystem = Impl(m_System);
}

// Must run on the thread that made the batch, as a recursive mutex requires, and nested batches
// must end in reverse order. The system has to outlive the batch, because its lock is used here.
KitCallBatch::~KitCallBatch()
{
    if (m_System == nullptr)
        return;
    // Puts back the value of the enclosing batch, or null for the outermost one, while the lock is
    // still held.
    t_BatchedSystem = m_Outer;
    Impl(m_System)->lock.unlock();
}
}
