// Audio effect definitions and the wrapper that makes a kit DSP unit of one: the definition's
// callbacks are called from the unit's, with an effect state the engine refreshes from the shared
// audio state before each of them. The master clock unit is made this way; native plug-in effects
// and the mixer's own effects use the same form.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct AudioEffectState;

typedef int (*AudioEffectCallback)(AudioEffectState* state);
typedef int (*AudioEffectProcessCallback)(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels);
typedef int (*AudioEffectSetPositionCallback)(AudioEffectState* state, unsigned int position);
typedef int (*AudioEffectSetFloatCallback)(AudioEffectState* state, int index, float value);
typedef int (*AudioEffectGetFloatCallback)(AudioEffectState* state, int index, float* value, char* valueText);
// Fills a buffer the effect offers under a name (a meter, a curve): count floats.
typedef int (*AudioEffectGetFloatBufferCallback)(AudioEffectState* state, const char* name, float* buffer, int count);

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float minimum;
    float maximum;
    float defaultValue;
    float displayScale;
    float displayExponent;
};

// The record native plug-ins exchange with the engine (100 bytes with the product's pointers).
struct AudioEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t parameterCount;
    uint64_t flags;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatCallback setFloatParameter;
    AudioEffectGetFloatCallback getFloatParameter;
    AudioEffectGetFloatBufferCallback getFloatBuffer;
};

// Definition flags.
inline constexpr uint64_t kAudioEffectSideChainTarget = 1;
inline constexpr uint64_t kAudioEffectSpatializer = 2;

// The engine-wide state every effect sees: written by the main thread (flags, rate, block size)
// and by the master clock unit on the mixer thread (the clock, never in two halves).
struct AudioEffectSharedState
{
    std::atomic<uint64_t> dspClock{0};
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferSize{0};
};
static_assert(kAtomic64IsLockFree, "the DSP clock is one lock-free 64-bit word (cmpxchg8b on i386)");

// Flag values of the shared state.
inline constexpr uint32_t kAudioStatePlaying = 1;
inline constexpr uint32_t kAudioStatePaused = 2;

// The global audio state (shared with the master clock unit).
AudioEffectSharedState& GetGlobalAudioState();

struct AudioEffectDescriptor;

// The record each callback of an effect gets: 80 bytes plug-ins see, then the engine's own.
struct AudioEffectState
{
    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentDSPClock;
    uint64_t previousDSPClock;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    AudioEffectSharedState* sharedState;
    void* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostVersion;
    void* extra;
    uint8_t reserved[24];
    // The engine's own.
    AudioEffectDescriptor* descriptor;
    FMOD::DSP* dsp;
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(AudioEffectDefinition) == 100, "the plug-in definition record is 100 bytes");
static_assert(offsetof(AudioEffectDefinition, create) == 64 && offsetof(AudioEffectDefinition, getFloatBuffer) == 96, "callback offsets");
static_assert(sizeof(AudioEffectParameterDefinition) == 56, "a parameter definition is 56 bytes");
static_assert(offsetof(AudioEffectState, sharedState) == 36 && offsetof(AudioEffectState, descriptor) == 80, "effect state layout");
static_assert(offsetof(AudioEffectDefinition, flags) == 24 && offsetof(AudioEffectDefinition, name) == 32, "flags and name");
static_assert(offsetof(AudioEffectDefinition, release) == 68 && offsetof(AudioEffectDefinition, reset) == 72 && offsetof(AudioEffectDefinition, process) == 76,
    "callbacks");
static_assert(offsetof(AudioEffectDefinition, setPosition) == 80 && offsetof(AudioEffectDefinition, parameters) == 84
        && offsetof(AudioEffectDefinition, setFloatParameter) == 88 && offsetof(AudioEffectDefinition, getFloatParameter) == 92,
    "the parameter array and its callbacks");
static_assert(offsetof(AudioEffectParameterDefinition, unit) == 16 && offsetof(AudioEffectParameterDefinition, description) == 32
        && offsetof(AudioEffectParameterDefinition, minimum) == 36 && offsetof(AudioEffectParameterDefinition, displayExponent) == 52,
    "parameter fields");
static_assert(offsetof(AudioEffectState, sampleRate) == 4 && offsetof(AudioEffectState, currentDSPClock) == 8 && offsetof(AudioEffectState, previousDSPClock) == 16
        && offsetof(AudioEffectState, sideChainBuffer) == 24 && offsetof(AudioEffectState, effectData) == 28 && offsetof(AudioEffectState, flags) == 32,
    "clocks, buffers and flags");
static_assert(offsetof(AudioEffectState, spatializerData) == 40 && offsetof(AudioEffectState, dspBufferSize) == 44 && offsetof(AudioEffectState, hostVersion) == 48
        && offsetof(AudioEffectState, extra) == 52 && offsetof(AudioEffectState, reserved) == 56,
    "the rest of what plug-ins see");
#endif

inline constexpr uint32_t kAudioEffectHostVersion = 0x10400;
// The effect state's flags the engine sets: the effect's mixer group is muted; a side-chain target.
inline constexpr uint32_t kAudioEffectStateMuted = 4;
inline constexpr uint32_t kAudioEffectStateSideChainTarget = 8;

// The effect state of a unit the wrapper made, or null for any other unit.
AudioEffectState* GetAudioEffectStateOfUnit(FMOD::DSP* unit);
// Sets or clears an engine flag of a unit's state from the main thread while the mixer thread
// may be processing it (the flags word is changed atomically on both sides).
void SetAudioEffectStateFlag(AudioEffectState& state, uint32_t flag, bool on);
// The definition's buffer query through the unit; false without the callback or when it fails.
bool QueryAudioEffectFloatBuffer(FMOD::DSP* unit, const char* name, float* buffer, int count);

// The spatializer data of a unit whose definition is a spatializer: 148 bytes.
inline constexpr size_t kAudioSpatializerDataSize = 148;

// Whether a side-chain target's buffer holds data older than one block: the clock moved by more
// than the block's frames since the previous process call, or back.
bool AudioEffectSideChainIsStale(uint64_t previousClock, uint64_t currentClock, unsigned int frames);
// How a parameter is shown: a fraction whose unit is "%" shows as 0-100; milliseconds and hertz
// on a cubic scale.
float AudioEffectDisplayScale(const char* unit, float maximum);
float AudioEffectDisplayExponent(const char* unit);

// The definition a unit's effect state was made from.
const AudioEffectDefinition* AudioEffectDefinitionOf(const AudioEffectDescriptor* descriptor);

// Makes kit DSP units from a definition it keeps a counted copy of.
class AudioEffectWrapper
{
public:
    AudioEffectWrapper() = default;
    ~AudioEffectWrapper() { Destroy(); }
    AudioEffectWrapper(const AudioEffectWrapper&) = delete;
    AudioEffectWrapper& operator=(const AudioEffectWrapper&) = delete;

    // Copies the definition with its parameters (names kept to their fields, texts copied).
    bool SetDefinition(const AudioEffectDefinition& definition);
    bool InitWithDefinition(const AudioEffectDefinition& definition) { return SetDefinition(definition); }
    // Describes one of the kit's own unit types by asking a unit of it; true when none was made
    // (reported), in which case the description has no parameters.
    bool InitWithFMODType(FMOD::System* system, FMOD_DSP_TYPE type);
    // A new unit on the system, or null; the unit keeps its own reference to the definition. A
    // wrapper of one of the kit's types makes a unit of that type.
    FMOD::DSP* Instantiate(FMOD::System* system, void* effectData, float* sideChainBuffer, void* extra, void** spatializerDataOut);
    FMOD::DSP* CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer, void* extra, void** spatializerDataOut)
    {
        return Instantiate(system, effectData, sideChainBuffer, extra, spatializerDataOut);
    }
    void Destroy();
    void Release() { Destroy(); }
    bool HasDefinition() const { return m_Descriptor != nullptr; }
    const AudioEffectDefinition* GetDefinition() const;
    int32_t GetFMODType() const { return m_FMODType; }
    // The kit description whose callbacks forward to the definition (null without one).
    const FMOD_DSP_DESCRIPTION* GetDescription() const;

    // The registry's mark while it follows the loaded plug-ins.
    bool m_Seen = false;

private:
    AudioEffectDescriptor* m_Descriptor = nullptr;
    int32_t m_FMODType = 0;
};
