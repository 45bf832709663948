// Audio effect definitions and the wrapper that makes a kit DSP unit of one: the definition's
// callbacks are called from the unit's, with an effect state the engine refreshes from the shared
// audio state before each of them. The master clock unit is made this way; native plug-in effects
// and the mixer's own effects use the same form.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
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
    void* reserved3;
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
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the DSP clock is one lock-free 64-bit word (cmpxchg8b on i386)");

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
static_assert(offsetof(AudioEffectDefinition, create) == 64 && offsetof(AudioEffectDefinition, reserved3) == 96, "callback offsets");
static_assert(sizeof(AudioEffectParameterDefinition) == 56, "a parameter definition is 56 bytes");
static_assert(offsetof(AudioEffectState, sharedState) == 36 && offsetof(AudioEffectState, descriptor) == 80, "effect state layout");
#endif

inline constexpr uint32_t kAudioEffectHostVersion = 0x10400;
// The effect state's flag for a side-chain target.
inline constexpr uint32_t kAudioEffectStateSideChainTarget = 8;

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

    bool SetDefinition(const AudioEffectDefinition& definition);
    // A new unit on the system, or null; the unit keeps its own reference to the definition.
    FMOD::DSP* CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer, void* extra, void** spatializerDataOut);
    void Destroy();
    bool HasDefinition() const { return m_Descriptor != nullptr; }
    const AudioEffectDefinition* GetDefinition() const;

private:
    AudioEffectDescriptor* m_Descriptor = nullptr;
};
