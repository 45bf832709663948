// The outputs without a device: no sound (mixing in real time into nothing), output plug-ins
// (polling ones paced by the kit, the others pulled by the plug-in) and the manual output.
#include "KitInternal.h"
#include "ManualOutput.h"

#include <chrono>

namespace AudioKit
{
namespace
{
// Mixes a block every block's duration on a thread of its own until stopped.
class PacedMixer
{
public:
    // Runs on the mixer thread once per block, after the mix. The block belongs to PacedMixer and
    // the next pass overwrites it, so a callback that needs the samples later must copy them.
    typedef void (*BlockFunction)(void* context, const float* block, uint32_t frames, int channels);

    // Returns true once the thread runs; on a failed allocation or thread start no buffer is left
    // behind. Call Stop before starting again, because Start overwrites the block pointer and the
    // thread handle.
    bool Start(SystemImpl* system, uint32_t blockLength, int rate, int channels, BlockFunction onBlock, void* context)
    {
        m_System = system;
        m_BlockLength = blockLength;
        // The rate divides the block length in Main, so zero or a negative value must not get
        // through.
        m_Rate = rate > 0 ? rate : 48000;
        m_Channels = channels;
        m_OnBlock = onBlock;
        m_Context = context;
        // One interleaved block: 1024 frames of 2 channels take 2048 floats, or 8192 bytes.
        m_Block = static_cast<float*>(Allocate(sizeof(float) * size_t(blockLength) * size_t(channels), FMOD_MEMORY_NORMAL));
        if (m_Block == nullptr)
            return false;
        m_Stop = false;
        // The thread reads the members set above without a lock, so all of them must be in place
        // before it is created.
        m_Running = pthread_create(&m_Thread, nullptr, Main, this) == 0;
        if (!m_Running)
        {
            Free(m_Block, FMOD_MEMORY_NORMAL);
            m_Block = nullptr;
        }
        return m_Running;
    }

    // Does nothing when no thread runs, so Close and the destructor may both call it. It blocks
    // until the block in progress is mixed and handed over.
    void Stop()
    {
        if (!m_Running)
            return;
        {
            // The flag changes under the lock so that the thread cannot test it, miss the
            // notification and then sleep through its whole wait.
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Stop = true;
        }
        m_Wake.notify_all();
        pthread_join(m_Thread, nullptr);
        m_Running = false;
        // The thread writes into the block until it is joined, so the buffer can be freed only
        // after the join.
        Free(m_Block, FMOD_MEMORY_NORMAL);
        m_Block = nullptr;
    }

    ~PacedMixer() { Stop(); }

private:
    static void* Main(void* argument)
    {
        PacedMixer* self = static_cast<PacedMixer*>(argument);
        // 1024 frames at 48000 Hz give 21333333 nanoseconds, about 21.3 ms.
        const auto blockTime = std::chrono::nanoseconds(int64_t(1e9 * double(self->m_BlockLength) / double(self->m_Rate)));
        auto deadline = std::chrono::steady_clock::now();
        for (;;)
        {
            self->m_System->ReadFromMixer(self->m_Block, self->m_BlockLength);
            if (self->m_OnBlock != nullptr)
                self->m_OnBlock(self->m_Context, self->m_Block, self->m_BlockLength, self->m_Channels);
            // Deadlines advance by whole blocks from the previous deadline, not from the current
            // time, so the time spent mixing does not add up to drift.
            deadline += blockTime;
            // A mixer far behind starts afresh rather than racing to catch up.
            const auto now = std::chrono::steady_clock::now();
            // With 1024 frames at 48000 Hz the limit is about 171 ms behind. A smaller delay is
            // made up by mixing the following blocks without waiting.
            if (deadline + blockTime * 8 < now)
                deadline = now;
            std::unique_lock<std::mutex> guard(self->m_Lock);
            // Returns the value of m_Stop: false when the deadline passes, which mixes the next
            // block, and true when Stop was called. The flag is tested even if the deadline has
            // already passed, so a late mixer can still be stopped.
            if (self->m_Wake.wait_until(guard, deadline, [self] { return self->m_Stop; }))
                break;
        }
        return nullptr;
    }

    SystemImpl* m_System = nullptr;
    uint32_t m_BlockLength = 0;
    int m_Rate = 0;
    int m_Channels = 0;
    BlockFunction m_OnBlock = nullptr;
    void* m_Context = nullptr;
    float* m_Block = nullptr;
    pthread_t m_Thread;
    // Read and written by the thread that calls Start and Stop, never by the mixer thread; m_Stop
    // is the flag the two share.
    bool m_Running = false;
    bool m_Stop = false;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
};

const FMOD_CAPS kAllFormats = FMOD_CAPS_OUTPUT_MULTICHANNEL | FMOD_CAPS_OUTPUT_FORMAT_PCM8 | FMOD_CAPS_OUTPUT_FORMAT_PCM16
    | FMOD_CAPS_OUTPUT_FORMAT_PCM24 | FMOD_CAPS_OUTPUT_FORMAT_PCM32 | FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT;

// Keeps the mixer advancing at real-time speed when nothing is to be heard. It has one driver and
// ignores the driver index.
class NoSoundOutput : public Output
{
public:
    explicit NoSoundOutput(SystemImpl* system) : m_System(system) {}
    FMOD_OUTPUTTYPE Type() const override { return FMOD_OUTPUTTYPE_NOSOUND; }
    int DriverCount() override { return 1; }
    bool DriverInfo(int, char* name, int length, FMOD_GUID* guid) override
    {
        CopyName(name, length, "No sound");
        if (guid != nullptr)
            *guid = GuidFromName("No sound");
        return true;
    }
    bool DriverCaps(int, FMOD_CAPS* caps, int* rate, FMOD_SPEAKERMODE* speakerMode) override
    {
        *caps = kAllFormats;
        *rate = 48000;
        *speakerMode = FMOD_SPEAKERMODE_7POINT1;
        return true;
    }
    FMOD_RESULT Open(int, int* rate, int channels, uint32_t blockLength) override
    {
        // Without a block function each mixed block is simply overwritten by the next one. The
        // caller's rate is left as it is.
        return m_Mixer.Start(m_System, blockLength, *rate, channels, nullptr, nullptr) ? FMOD_OK : FMOD_ERR_OUTPUT_INIT;
    }
    void Close() override { m_Mixer.Stop(); }
    const char* Name() const override { return "No sound"; }

private:
    SystemImpl* m_System;
    PacedMixer m_Mixer;
};

class PluginOutput;

// The state a plug-in sees, first in a record that leads back to its output.
struct PluginState
{
    // Must stay the first member: ReadFromMixer casts the state pointer back to the whole record
    // to find the owner.
    FMOD_OUTPUT_STATE state;
    PluginOutput* owner;
};

// Adapts a plug-in description to the Output interface. With polling set, a PacedMixer pushes
// blocks to the plug-in's write callback; otherwise the plug-in calls readfrommixer whenever it
// wants sound. The getnumdrivers and init callbacks are called without a null check, so a
// description must supply them.
class PluginOutput : public Output
{
public:
    PluginOutput(SystemImpl* system, const FMOD_OUTPUT_DESCRIPTION& description) : m_System(system), m_Description(description)
    {
        m_Plugin.state.plugindata = nullptr;
        m_Plugin.state.readfrommixer = ReadFromMixer;
        m_Plugin.owner = this;
    }
    FMOD_OUTPUTTYPE Type() const override { return FMOD_OUTPUTTYPE_PLUGIN; }
    int DriverCount() override
    {
        int count = 0;
        // A failing callback or a negative count is reported as no drivers.
        if (m_Description.getnumdrivers(&m_State, &count) != FMOD_OK || count < 0)
            return 0;
        return count;
    }
    bool DriverInfo(int id, char* name, int length, FMOD_GUID* guid) override
    {
        char local[256] = {};
        if (m_Description.getdrivername != nullptr && m_Description.getdrivername(&m_State, id, local, sizeof(local)) != FMOD_OK)
            return false;
        // Ends the text even if the plug-in filled the whole buffer without a terminator.
        local[sizeof(local) - 1] = 0;
        // A plug-in without a name callback, or one that leaves the name empty, gets the
        // description's name, and "Output" if that is missing too.
        if (local[0] == 0)
            CopyName(local, sizeof(local), m_Description.name != nullptr ? m_Description.name : "Output");
        CopyName(name, length, local);
        // Made from the local name, not from the caller's copy, so a short caller buffer does not
        // change the GUID.
        if (guid != nullptr)
            *guid = GuidFromName(local);
        return true;
    }
    bool DriverCaps(int, FMOD_CAPS* caps, int* rate, FMOD_SPEAKERMODE* speakerMode) override
    {
        *caps = FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT | FMOD_CAPS_OUTPUT_FORMAT_PCM16;
        *rate = 0;
        *speakerMode = FMOD_SPEAKERMODE_STEREO;
        return true;
    }
    FMOD_RESULT Open(int driver, int* rate, int channels, uint32_t blockLength) override
    {
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
        // The plug-in receives the rate by pointer and may change it; the mixer below is then
        // paced by the changed value.
        const FMOD_RESULT opened = m_Description.init(&m_State, driver, FMOD_INIT_NORMAL, rate, channels, &format, int(blockLength),
            m_System->bufferCount, nullptr);
        if (opened != FMOD_OK)
            return FMOD_ERR_OUTPUT_INIT;
        // Set before the mixer starts, so that Close in the failure path below also calls the
        // plug-in's close callback.
        m_Open = true;
        if (m_Description.polling != 0 && !m_Mixer.Start(m_System, blockLength, *rate, channels, Write, this))
        {
            Close();
            return FMOD_ERR_OUTPUT_INIT;
        }
        return FMOD_OK;
    }
    void Close() override
    {
        // The mixer thread stops first, because it could otherwise call write on a plug-in that is
        // already closed. Without polling no thread was started and this does nothing.
        m_Mixer.Stop();
        if (m_Open && m_Description.close != nullptr)
            m_Description.close(&m_State);
        m_Open = false;
    }
    const char* Name() const override { return m_Description.name != nullptr ? m_Description.name : "Output"; }
    FMOD_OUTPUT_STATE* State() override { return &m_State; }
    const FMOD_OUTPUT_DESCRIPTION* Description() const override { return &m_Description; }

private:
    // The plug-in must pass the very state it was given, since a copy would not lead back to the
    // owner. The length counts frames, so the buffer needs that many floats for each channel.
    static FMOD_RESULT ReadFromMixer(FMOD_OUTPUT_STATE* state, void* buffer, unsigned int length)
    {
        if (state == nullptr || buffer == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        PluginOutput* self = reinterpret_cast<PluginState*>(state)->owner;
        self->m_System->ReadFromMixer(static_cast<float*>(buffer), length);
        return FMOD_OK;
    }
    // Called on the mixer thread, not on the thread that opened the output. A polling plug-in
    // without a write callback still drives the mixer, but its blocks are dropped.
    static void Write(void* context, const float* block, uint32_t frames, int channels)
    {
        PluginOutput* self = static_cast<PluginOutput*>(context);
        if (self->m_Description.write != nullptr)
            self->m_Description.write(&self->m_State, block, frames, channels);
    }

    SystemImpl* m_System;
    // A copy, so the caller's description need not outlive the output.
    FMOD_OUTPUT_DESCRIPTION m_Description;
    PluginState m_Plugin;
    // Bound to the record above, so m_Plugin must be declared before it.
    FMOD_OUTPUT_STATE& m_State = m_Plugin.state;
    // Declared after the description and the state, so it is destroyed before them and its thread
    // is joined while both still exist.
    PacedMixer m_Mixer;
    bool m_Open = false;
};

FMOD_RESULT ManualDriverCount(FMOD_OUTPUT_STATE*, int* count)
{
    *count = 1;
    return FMOD_OK;
}

FMOD_RESULT ManualDriverName(FMOD_OUTPUT_STATE*, int, char* name, int length)
{
    CopyName(name, length, "Manual output");
    return FMOD_OK;
}

// Asks for float samples and accepts the rate and channel count as they come.
FMOD_RESULT ManualInit(FMOD_OUTPUT_STATE*, int, FMOD_INITFLAGS, int*, int, FMOD_SOUND_FORMAT* format, int, int, void*)
{
    *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    return FMOD_OK;
}

// Polling is 0, so no mixer thread runs and the mixer advances when StepManualOutput pulls from
// it. The callbacks not listed are null.
FMOD_OUTPUT_DESCRIPTION s_ManualOutput = {"Manual", 0x10000, 0, ManualDriverCount, ManualDriverName, ManualInit, nullptr, nullptr};
}

Output* CreateNoSoundOutput(SystemImpl* system)
{
    return New<NoSoundOutput>(FMOD_MEMORY_NORMAL, system);
}

Output* CreatePluginOutput(SystemImpl* system, const FMOD_OUTPUT_DESCRIPTION& description)
{
    return New<PluginOutput>(FMOD_MEMORY_NORMAL, system, description);
}

FMOD_OUTPUT_DESCRIPTION* GetManualOutputDescription()
{
    return &s_ManualOutput;
}

// Mixes the given number of blocks into the caller's buffer on the calling thread. With a block
// length of 1024, 3 blocks write 3072 frames, so the buffer needs 3072 floats per channel.
FMOD_RESULT StepManualOutput(FMOD::System* system, unsigned int blocks, float* out)
{
    if (system == nullptr || out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = Impl(system);
    FMOD_OUTPUT_STATE* state = nullptr;
    uint32_t blockLength = 0;
    {
        // The lock covers the lookup of the output and block length; the mix itself runs after it
        // is released.
        std::lock_guard<std::recursive_mutex> locked(self->lock);
        if (!self->initialized || self->output == nullptr)
            return FMOD_ERR_UNINITIALIZED;
        const FMOD_OUTPUT_DESCRIPTION* description = self->output->Description();
        // PluginOutput holds a copy of the description, so its address cannot identify the manual
        // output. The driver count callback survives the copy and does.
        if (description == nullptr || description->getnumdrivers != ManualDriverCount)
            return FMOD_ERR_BADCOMMAND;
        state = self->output->State();
        blockLength = self->blockLength;
    }
    return state->readfrommixer(state, out, blocks * blockLength);
}
}
